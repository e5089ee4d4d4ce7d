/*
 * Checks X509Crl against two independent sources: the openssl command run on the same CRL files,
 * and CRLs built in memory with chosen fields. The helpers load test files through ReadFile and
 * PkiFile, and each test then drives the constructors and reads the accessors back. Refusals are
 * checked by their CryptException code, which CodeOf returns for a callable. Raw OpenSSL objects
 * made in the tests are freed by hand, except CRLs handed over with X509TakeOver. The openssl tool
 * and the files under chain/ have to be there for the tests to pass.
 */
#include "TestPkiBuilder.h"
#include "TestSupport.h"

#include "crypt2/CryptException.h"
#include "crypt2/X509Certificate.h"
#include "crypt2/X509Crl.h"

#include <gtest/gtest.h>

#include <ctime>

using namespace QelCrypt2Lib;
using namespace Crypt2Test;

namespace {

// "lastUpdate=Dec 17 18:32:28 2026 GMT" -> seconds.
CryptTime OpensslTime(const std::string& line)
{
    // Zeroed first, because strptime sets only the fields its format names.
    struct tm parts {};
    // Without a '=' find gives npos, and npos + 1 wraps to 0, so the whole line is then taken as
    // the value.
    const std::string value = line.substr(line.find('=') + 1);
    if (!strptime(value.c_str(), "%b %d %H:%M:%S %Y GMT", &parts))
        return -1;
    // timegm reads the fields as UTC; mktime would shift the result by the machine's time zone.
    return static_cast<CryptTime>(timegm(&parts));
}

X509Crl FromFile(const std::string& name)
{
    // DER may hold zero bytes, so the length has to travel with the pointer; the PEM helper below
    // can rely on the terminating NUL instead.
    const std::string der = ReadFile(PkiFile("chain/" + name));
    return X509Crl(reinterpret_cast<const unsigned char*>(der.data()), static_cast<int>(der.size()));
}

X509Certificate Cert(const std::string& name)
{
    const std::string pem = ReadFile(PkiFile("chain/" + name));
    return X509Certificate(pem.c_str());
}

// Runs openssl on the PEM form and the class on the DER form of the same CRL, so an error in the
// class cannot hide in the expected values.
TEST(X509Crl, FieldsAsOpensslPrintsThem)
{
    for (const char* name : {"inter.crl", "root.crl"}) {
        const X509Crl crl = FromFile(std::string(name) + ".der");
        const std::string path = PkiFile(std::string("chain/") + name + ".pem");
        const std::string text = RunCommand("openssl crl -noout -text -in " + path);
        // The encoded version counts from zero: 1 in the field is printed as "Version 2 ". The
        // closing space stops 2 from matching a longer number.
        EXPECT_NE(text.find("Version " + std::to_string(crl.GetVersion() + 1) + " "), std::string::npos) << text;
        // The indentation and the line end are part of the search, so the number must match whole:
        // "16" would not pass for "160".
        EXPECT_NE(text.find("X509v3 CRL Number: \n                " + crl.GetCrlNumberString() + "\n"),
                  std::string::npos)
            << text;
        const std::string last = RunCommand("openssl crl -noout -lastupdate -in " + path);
        const std::string next = RunCommand("openssl crl -noout -nextupdate -in " + path);
        EXPECT_EQ(crl.GetThisUpdate(), OpensslTime(last));
        EXPECT_EQ(crl.GetNextUpdate(), OpensslTime(next));
        EXPECT_EQ(crl.GetSignatureAlgorithm(), NID_sha256WithRSAEncryption);
        EXPECT_EQ(crl.GetAuthorityKeyId().size(), 20u);
        EXPECT_FALSE(crl.GetIssuerRaw().empty());
        const std::string issuer = RunCommand("openssl crl -noout -issuer -nameopt RFC2253 -in " + path);
        EXPECT_NE(issuer.find("CN=Qel Chain"), std::string::npos);
        // rfind with position 0 can match only at the start, which makes this a "begins with"
        // test; the command's line has a label first, hence the plain find above.
        EXPECT_EQ(crl.GetIssuerString().rfind(L"CN=Qel Chain", 0), 0u);
        // Export has to give back the imported file byte for byte, not just an equivalent
        // encoding.
        EXPECT_EQ(ToString(crl.Export()), ReadFile(PkiFile(std::string("chain/") + name + ".der")));
    }
}

TEST(X509Crl, BuiltCrlsWithOddFields)
{
    X509* inter = LoadCert(PkiFile("chain/inter.pem"));
    EVP_PKEY* key = LoadKey(PkiFile("chain/inter.key"));
    // The rows fill CrlSpec by position, so a member added or moved there changes their meaning.
    const struct {
        CrlSpec spec;
        int version;
        CryptTime next;
        const char* number;
        size_t keyIdSize;
    } rows[] = {
        {{1700000000, 0, {}, -1, true, false, true}, 0, 0, "", 0},
        {{1700000000, 1700086400, {}, 17, false, false, true}, 1, 1700086400, "17", 20},
        {{1700000000, 0, {}, 0, false, false, false}, 1, 0, "0", 0},
    };
    for (const auto& row : rows) {
        X509_CRL* made = MakeCrl(inter, key, row.spec);
        // The object takes over `made` and releases it, so the loop must not free it as well.
        const X509Crl crl(made, X509TakeOver);
        EXPECT_EQ(crl.GetVersion(), row.version);
        EXPECT_EQ(crl.GetThisUpdate(), 1700000000);
        EXPECT_EQ(crl.GetNextUpdate(), row.next);
        EXPECT_EQ(crl.GetCrlNumberString(), row.number);
        EXPECT_EQ(crl.GetAuthorityKeyId().size(), row.keyIdSize);
    }
    X509_free(inter);
    EVP_PKEY_free(key);
}

// Builds a CRL with two entries and looks up three certificates. revoked.pem matches serial 0x1001
// and expired.pem 0x1002, while good.pem has no entry, so reissuing these files with other serials
// breaks the test.
TEST(X509Crl, LookupsCountRemoveFromCrlAsRevoked)
{
    X509* inter = LoadCert(PkiFile("chain/inter.pem"));
    EVP_PKEY* key = LoadKey(PkiFile("chain/inter.key"));
    const X509Certificate good = Cert("good.pem"), revoked = Cert("revoked.pem"), expired = Cert("expired.pem");
    CrlSpec spec;
    spec.thisUpdate = 1700000000;
    spec.entries = {{0x1001, 1690000000, 1}, {0x1002, 1690000001, 8 /* removeFromCRL */}};
    const X509Crl crl(MakeCrl(inter, key, spec), X509TakeOver);
    X509CrlEntry entry;
    EXPECT_FALSE(crl.FindEntry(good, entry));
    EXPECT_FALSE(crl.IsRevoked(good));
    // A miss leaves the reason at -1, which no entry of this CRL uses.
    EXPECT_EQ(entry.reason, -1);
    ASSERT_TRUE(crl.FindEntry(revoked, entry));
    EXPECT_EQ(entry.revocationTime, 1690000000);
    EXPECT_EQ(entry.reason, 1);
    ASSERT_TRUE(crl.FindEntry(expired, entry));
    EXPECT_EQ(entry.reason, 8);
    // An entry with reason 8 still counts as revoked: IsRevoked goes by the entry being there, not
    // by its reason.
    EXPECT_TRUE(crl.IsRevoked(expired));
    // An empty CRL answers false without throwing, but an empty certificate is refused with code
    // 102, as the next two checks show.
    EXPECT_FALSE(X509Crl().IsRevoked(good));
    EXPECT_EQ(CodeOf([&] { crl.IsRevoked(X509Certificate()); }), 102);
    EXPECT_EQ(CodeOf([&] { crl.FindEntry(X509Certificate(), entry); }), 102);
    X509_free(inter);
    EVP_PKEY_free(key);
}

// Walks through the ownership modes on one raw CRL. Sharing keeps the caller's pointer,
// duplicating makes a separate object with equal content, and moving leaves the source null. The
// inner scope destroys all the wrappers before `raw` is used again.
TEST(X509Crl, OwnershipCopiesAndEquality)
{
    const std::string der = ReadFile(PkiFile("chain/inter.crl.der"));
    // d2i_X509_CRL moves this pointer past what it has read, so it is a separate variable and not
    // the start of the buffer.
    const unsigned char* p = reinterpret_cast<const unsigned char*>(der.data());
    X509_CRL* raw = d2i_X509_CRL(nullptr, &p, static_cast<long>(der.size()));
    {
        const X509Crl shared(raw, X509Share);
        EXPECT_EQ(shared.GetX509Crl(), raw);
        const X509Crl duplicate(raw, X509Duplicate);
        EXPECT_NE(duplicate.GetX509Crl(), raw);
        EXPECT_TRUE(shared.Equals(duplicate));
        X509Crl copy(shared);
        EXPECT_TRUE(copy.Equals(shared));
        EXPECT_EQ(copy.GetCrlNumberString(), "16");
        X509Crl moved(std::move(copy));
        EXPECT_EQ(copy.GetX509Crl(), nullptr);
        EXPECT_TRUE(moved.Equals(shared));
        EXPECT_FALSE(moved.Equals(FromFile("root.crl.der")));
        // GetX509CrlRef hands out a reference of the caller's own, which has to be given back with
        // X509_CRL_free.
        X509_CRL* ref = shared.GetX509CrlRef();
        X509_CRL_free(ref);
    }
    // Reading the issuer here touches freed memory if a sharing wrapper released the caller's
    // reference.
    EXPECT_NE(X509_CRL_get_issuer(raw), nullptr) << "the caller's CRL outlives a sharing object";
    X509_CRL_free(raw);
    EXPECT_FALSE(X509Crl().Equals(X509Crl())) << "an empty object equals nothing";
    EXPECT_TRUE(X509Crl().Export().empty());
    EXPECT_EQ(X509Crl().GetX509CrlRef(), nullptr);
}

// Separates two kinds of refusal: 102 for arguments that are wrong in themselves (null pointer,
// zero length, unknown ownership mode) and 109 for bytes that do not decode as exactly one CRL.
TEST(X509Crl, RefusedInput)
{
    const unsigned char junk[] = {0x30, 0x03, 0x02, 0x01, 0x01};
    const struct {
        std::function<void()> make;
        int code;
    } rows[] = {
        {[] { X509Crl(static_cast<X509_CRL*>(nullptr), X509Duplicate); }, 102},
        {[] { X509Crl(static_cast<const unsigned char*>(nullptr), 5); }, 102},
        {[&] { X509Crl(junk, 0); }, 102},
        {[&] { X509Crl(junk, sizeof junk); }, 109},
        {[] { // a whole CRL followed by a byte that belongs to nothing
             // The decoder alone would stop after the CRL and succeed, so the constructor must
             // also compare the bytes consumed with the length given.
             const std::string der = ReadFile(PkiFile("chain/inter.crl.der")) + std::string(1, '\0');
             X509Crl(reinterpret_cast<const unsigned char*>(der.data()), static_cast<int>(der.size()));
         },
         109},
        {[] {
             const std::string der = ReadFile(PkiFile("chain/inter.crl.der"));
             const unsigned char* p = reinterpret_cast<const unsigned char*>(der.data());
             X509_CRL* raw = d2i_X509_CRL(nullptr, &p, static_cast<long>(der.size()));
             // The constructor throws and takes no ownership, so the guard frees `raw` while the
             // exception unwinds.
             struct Free {
                 X509_CRL* c;
                 ~Free() { X509_CRL_free(c); }
             } guard{raw};
             X509Crl(raw, 7);
         },
         102},
    };
    for (const auto& row : rows)
        EXPECT_EQ(CodeOf(row.make), row.code);
}

// Expects 113 and not 109: the CRL still decodes, and it is the algorithm that is refused.
TEST(X509Crl, UnknownSignatureAlgorithmIsRefused)
{
    // The outer signature algorithm's OID changed to an unknown one.
    std::string der = ReadFile(PkiFile("chain/inter.crl.der"));
    const std::string sha256Rsa("\x2A\x86\x48\x86\xF7\x0D\x01\x01\x0B", 9);
    // A CRL names its signature algorithm twice, inside the signed part and again after it; the
    // search from the end finds the outer one.
    const size_t outer = der.rfind(sha256Rsa);
    ASSERT_NE(outer, std::string::npos);
    // Index 8 is the last of the nine OID bytes. Overwriting one byte keeps all DER lengths valid.
    der[outer + 8] = 0x7F;
    EXPECT_EQ(CodeOf([&] { X509Crl(reinterpret_cast<const unsigned char*>(der.data()), static_cast<int>(der.size())); }),
              113);
}

} // namespace
