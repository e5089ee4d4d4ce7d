/*
 * Checks certificate parsing, comparison, ownership and import against a set of test certificates.
 * The first test works out its expected values at run time: OpensslView runs the openssl and date
 * programs and collects their output in a map, ExpectedHashName derives a hash name from that map,
 * and HexToDecimal converts the serial number. The later tests compare with values written into
 * the code, so they depend on the exact contents of the test PKI. Where a call must fail, CodeOf
 * turns the thrown error into a number that can be compared.
 */
#include "crypt2/CryptException.h"
#include "crypt2/CryptKeyRSA.h"
#include "crypt2/CryptText.h"
#include "crypt2/X509Certificate.h"

#include "TestSupport.h"

#include <logcapture/LogCapture.h>
#include <platform/TextConv.h>

#include <gtest/gtest.h>

#include <openssl/pem.h>

#include <algorithm>
#include <cctype>
#include <functional>
#include <map>
#include <sstream>

using namespace QelCrypt2Lib;
using namespace Crypt2Test;

namespace {

X509Certificate Load(const std::string& name)
{
    // The text read from the file is a temporary, so its pointer is good only until the
    // constructor has returned.
    return X509Certificate(ReadFile(PkiFile(name + ".pem")).c_str());
}

// Hexadecimal digits to decimal, by long division.
std::string HexToDecimal(const std::string& hex)
{
    // Starting with a single 0 gives the inner loop a digit to work on and makes an empty input
    // come out as "0". The input must hold hexadecimal digits only, without sign or separators.
    std::vector<int> digits; // decimal, most significant first
    digits.push_back(0);
    for (char c : hex) {
        int carry = std::isdigit(static_cast<unsigned char>(c)) ? c - '0' : std::toupper(c) - 'A' + 10;
        // Multiplies the number so far by 16 and adds the new digit, starting at the least
        // significant end. For "FF" the first F turns 0 into 15; the second gives 5*16+15=95, so 5
        // carry 9, then 1*16+9=25, so 5 carry 2, which ends as 255.
        for (auto it = digits.rbegin(); it != digits.rend(); ++it) {
            const int v = *it * 16 + carry;
            *it = v % 10;
            carry = v / 10;
        }
        // The carry can reach 15 (9*16+15=159), so up to two digits are put in front, the lower
        // one first.
        while (carry) {
            digits.insert(digits.begin(), carry % 10);
            carry /= 10;
        }
    }
    std::string text;
    for (int d : digits)
        text += static_cast<char>('0' + d);
    const size_t first = text.find_first_not_of('0');
    // A value of zero has no other digit to start from and must still give one "0", not an empty
    // string.
    return first == std::string::npos ? "0" : text.substr(first);
}

std::string Lower(std::string s)
{
    std::transform(s.begin(), s.end(), s.begin(), [](char c) { return static_cast<char>(std::tolower(c)); });
    return s;
}

// The values openssl's command line prints for a certificate.
std::map<std::string, std::string> OpensslView(const std::string& name)
{
    std::map<std::string, std::string> view;
    const std::string pem = PkiFile(name + ".pem");
    // One command prints the serial, the SHA-1 fingerprint and the subject, each on its own line
    // as name=value. The -nameopt list has to render names the same way as kNamePrintFlags does,
    // or the subject comparison fails.
    std::istringstream lines(RunCommand("openssl x509 -in '" + pem +
                                 "' -noout -serial -fingerprint -sha1 -subject -nameopt "
                                 "esc_2253,esc_ctrl,utf8,dump_nostr,dump_der,use_quote,sep_comma_plus,"
                                 "dump_unknown,sname"));
    std::string line;
    while (std::getline(lines, line)) {
        // Splits at the first '=' only, because a subject contains more of them: "subject=CN=x"
        // gives the key "subject" and the value "CN=x".
        const size_t eq = line.find('=');
        view[line.substr(0, eq)] = line.substr(eq + 1);
    }
    std::istringstream text(RunCommand("openssl x509 -in '" + pem + "' -noout -text"));
    while (std::getline(text, line)) {
        const auto take = [&](const char* key) {
            const size_t at = line.find(key);
            // The first match wins. The text form shows the signature algorithm twice, once inside
            // the signed part and once before the signature value, and a later line must not
            // replace the stored one.
            if (at != std::string::npos && !view.count(key)) {
                std::string value = line.substr(at + std::string(key).size());
                // Cuts trailing blanks. If the value is all blanks, the search returns npos, and
                // npos + 1 wraps to 0, so the whole value is erased.
                value.erase(value.find_last_not_of(' ') + 1);
                view[key] = value;
            }
        };
        take("Signature Algorithm: ");
        take("Hash Algorithm: ");
    }
    for (const char* date : {"startdate", "enddate"}) {
        std::string value = RunCommand("openssl x509 -in '" + pem + "' -noout -" + std::string(date));
        // The tool prints "notBefore=" or "notAfter=" before the date, so everything up to the '='
        // is dropped.
        value = value.substr(value.find('=') + 1);
        // Removes the line feed at the end of the output, which would otherwise land inside the
        // quoted argument of the next command.
        value.pop_back();
        // Converts the printed date to seconds since 1970 in UTC, the form that std::to_string of
        // GetNotBefore and GetNotAfter is compared with.
        std::string seconds = RunCommand("date -u -d '" + value + "' +%s");
        seconds.pop_back();
        view[date] = seconds;
    }
    return view;
}

// Translates the tool's algorithm wording into the name the library should return:
// "sha256WithRSAEncryption" becomes "sha256", "ecdsa-with-SHA384" becomes "sha384", and a PSS hash
// is given in upper case.
std::string ExpectedHashName(const std::map<std::string, std::string>& view)
{
    const std::string algorithm = view.at("Signature Algorithm: ");
    const std::string lower = Lower(algorithm);
    if (algorithm == "rsassaPss") {
        const std::string hash = view.count("Hash Algorithm: ") ? view.at("Hash Algorithm: ") : "";
        // For PSS the hash is a parameter of its own. When the tool marks it as the default, the
        // expected name is empty rather than the default hash.
        if (hash.empty() || hash.find("(default)") != std::string::npos)
            return "";
        std::string upper = hash;
        std::transform(upper.begin(), upper.end(), upper.begin(),
                       [](char c) { return static_cast<char>(std::toupper(c)); });
        return upper;
    }
    const size_t rsa = lower.find("withrsaencryption");
    if (rsa != std::string::npos)
        return lower.substr(0, rsa);
    // Searching backwards from position 0 tests the prefix only; 11 is the length of
    // "ecdsa-with-".
    if (lower.rfind("ecdsa-with-", 0) == 0)
        return lower.substr(11);
    // An algorithm not handled above should make the comparison fail instead of passing unnoticed.
    return "?";
}

} // namespace

TEST(X509Certificate, TableEqualsOpensslCommandLine)
{
    for (const char* name : {"ca", "ecca", "full", "v1", "pss", "pssdefault", "ecleaf", "md5"}) {
        // The same checks run for each certificate, so the trace tells which one a failure belongs
        // to.
        SCOPED_TRACE(name);
        const auto view = OpensslView(name);
        const X509Certificate cert = Load(name);
        EXPECT_EQ(cert.GetSerialNumberStringHex(), view.at("serial"));
        // The decimal form is checked against the separate conversion above, so a mistake in the
        // library's big number handling is not repeated in the expected value.
        EXPECT_EQ(cert.GetSerialNumberStringDec(), HexToDecimal(view.at("serial")));
        std::string fingerprint = Lower(view.at("sha1 Fingerprint"));
        // The tool prints pairs such as "AB:CD" while the library returns "abcd", so the colons go
        // after the lower-casing.
        fingerprint.erase(std::remove(fingerprint.begin(), fingerprint.end(), ':'), fingerprint.end());
        EXPECT_EQ(cert.GetThumbprintString(), fingerprint);
        // A subject that cannot be converted to UTF-8 becomes "?" and so shows up as a mismatch.
        EXPECT_EQ(qelwin::WideToUtf8(cert.GetSubjectString(kNamePrintFlags)).value_or("?"), view.at("subject"));
        EXPECT_EQ(cert.GetSignatureHashName(), ExpectedHashName(view));
        // This expected value comes from OpenSSL's own name table and the certificate's NID, not
        // from the command line.
        EXPECT_EQ(cert.GetSignatureAlgorithmName(), OBJ_nid2ln(cert.GetSignatureNid()));
        EXPECT_EQ(std::to_string(cert.GetNotBefore()), view.at("startdate"));
        EXPECT_EQ(std::to_string(cert.GetNotAfter()), view.at("enddate"));
    }
}

TEST(X509Certificate, SignatureHashNamesOfTheTestPki)
{
    EXPECT_EQ(Load("full").GetSignatureHashName(), "sha256");
    EXPECT_EQ(Load("ecleaf").GetSignatureHashName(), "sha384");
    EXPECT_EQ(Load("md5").GetSignatureHashName(), "md5");
    // PSS certificates report the hash in upper case and the others in lower case. Code that
    // compares these names has to allow for both.
    EXPECT_EQ(Load("pss").GetSignatureHashName(), "SHA256");
    EXPECT_EQ(Load("pssdefault").GetSignatureHashName(), "");
    // This is the identifier of ECDSA with SHA-384, in agreement with the hash name checked above.
    EXPECT_EQ(Load("ecleaf").GetSignatureAlgorithmOid(), "1.2.840.10045.4.3.3");
    EXPECT_EQ(X509Certificate().GetSignatureAlgorithmOid(), "");
}

TEST(X509Certificate, ParsedExtensions)
{
    const X509Certificate full = Load("full");
    // The version is the raw encoded number, counted from zero: 2 stands for an X.509 v3
    // certificate and 0 for v1.
    EXPECT_EQ(full.GetVersion(), 2);
    EXPECT_EQ(full.GetSerialNumberStringHex(), "FF");
    EXPECT_EQ(full.GetSerialNumberStringDec(), "255");
    EXPECT_EQ(full.GetKeyLength(), 2048);
    EXPECT_EQ(full.GetKeyUsage(), KuDigitalSignature | KuNonRepudiation | KuKeyEncipherment | KuDecipherOnly);
    EXPECT_TRUE(full.IsKeyUsageCritical());
    // The order counts as well as the content: client authentication comes before server
    // authentication, and a sorted result would fail.
    EXPECT_EQ(full.GetExtendedKeyUsage(), (std::vector<std::string>{"1.3.6.1.5.5.7.3.2", "1.3.6.1.5.5.7.3.1"}));
    EXPECT_FALSE(full.IsExtendedKeyUsageCritical());
    EXPECT_EQ(full.GetOcspUrl(), "http://ocsp2.example.test/");
    EXPECT_EQ(full.GetCertificatePolicies(), (std::vector<std::string>{"1.3.6.1.4.1.58213.1.2", "2.5.29.32.0"}));
    EXPECT_EQ(full.GetNetscapeComment(), "Test comment");
    EXPECT_EQ(full.GetSubjectKeyId().size(), 20u);
    // The authority key identifier of a leaf repeats the subject key identifier of its issuer,
    // which ties the two test certificates together.
    EXPECT_EQ(full.GetAuthorityKeyId(), Load("ca").GetSubjectKeyId());
    EXPECT_EQ(ToString(full.GetDuoraId()), "12345");
    EXPECT_TRUE(full.HasDuoraId());
    EXPECT_EQ(full.GetInterconnection().id, "ID-1");
    EXPECT_EQ(full.GetInterconnection().certCount, 2);
    EXPECT_EQ(full.GetInterconnection().masterCert, 1);
    EXPECT_EQ(full.GetInterconnection().productName, "Prod");

    const auto& qc = full.GetQcStatements();
    // Stops the test on a wrong count, because the lines below index up to element 3.
    ASSERT_EQ(qc.size(), 4u);
    EXPECT_EQ(qc[0].GetOid(), "0.4.0.1862.1.1");
    EXPECT_EQ(qc[1].GetOid(), "0.4.0.1862.1.4");
    EXPECT_EQ(qc[2].GetOid(), "0.4.0.1862.1.6");
    // The cast succeeds only if the statement was parsed into its own type; the null check must
    // come before the value is read.
    const auto* type = dynamic_cast<const QcType*>(qc[2].GetInfo());
    ASSERT_NE(type, nullptr);
    EXPECT_EQ(type->GetValue(), QcType::ElectronicSignature);
    EXPECT_EQ(qc[3].GetInfo()->GetStatementOid(), "1.2.3.4.5");
    EXPECT_TRUE(full.HasQualifiedQcStatement());
    EXPECT_TRUE(full.HasQcSSCD());

    const auto& san = full.GetSubjectAlternativeName();
    EXPECT_EQ(san.GetEmails(), std::vector<std::string>{"user@example.test"});
    EXPECT_EQ(san.GetDnsNames(), std::vector<std::string>{"host.example.test"});
    EXPECT_EQ(san.GetUris(), std::vector<std::string>{"http://example.test/"});
    EXPECT_EQ(san.GetIpAddresses(), std::vector<std::string>{"192.0.2.7"});
    EXPECT_EQ(san.GetRegisteredIds(), std::vector<std::string>{"1.2.3.4"});

    const X509Name& subject = full.GetSubjectName();
    EXPECT_EQ(subject.GetOrganization(), L"B");
    EXPECT_EQ(subject.GetUserId(), L"1234");
    EXPECT_EQ(subject.GetCommonName(), L"Žluťoučký kůň");
    EXPECT_EQ(full.GetIssuerName().GetCommonName(), L"Qel Standard Test CA");
    EXPECT_EQ(full.GetSubjectRawData(), subject.GetRawData());
    // The clock is read twice, once inside the call and once here, so a few seconds of difference
    // are allowed.
    EXPECT_NEAR(full.GetSecondsToExpiry(), static_cast<double>(full.GetNotAfter() - time(nullptr)), 5.0);
}

TEST(X509Certificate, VersionOneAndOtherKeys)
{
    const X509Certificate v1 = Load("v1");
    EXPECT_EQ(v1.GetVersion(), 0);
    // A v1 certificate has no extensions, so key usage reads as 0 and the list getters return
    // empty lists instead of throwing.
    EXPECT_EQ(v1.GetKeyUsage(), 0);
    EXPECT_TRUE(v1.GetExtendedKeyUsage().empty());
    EXPECT_TRUE(v1.GetQcStatements().empty());
    EXPECT_FALSE(v1.HasQualifiedQcStatement());
    EXPECT_FALSE(v1.HasDuoraId());
    // With 37 digits this serial is far beyond 64 bits, so it fails if the conversion goes through
    // a built-in integer.
    EXPECT_EQ(v1.GetSerialNumberStringDec(), "1339673755198158349044581307228491536");
    EXPECT_EQ(v1.GetSubjectName().GetUserId(), L"");

    const X509Certificate ec = Load("ecleaf");
    EXPECT_EQ(ec.GetKeyLength(), 256);
    EXPECT_EQ(ec.GetExtendedKeyUsage(),
              (std::vector<std::string>{"1.3.6.1.5.5.7.3.4", "1.3.6.1.5.5.7.3.2", "1.3.6.1.5.5.7.3.1"}));
    EXPECT_EQ(ec.GetKeyUsage(), KuDigitalSignature);
}

TEST(X509Certificate, AuthorityChecks)
{
    const X509Certificate ca = Load("ca");
    const X509Certificate full = Load("full");
    const X509Certificate ec = Load("ecleaf");
    EXPECT_TRUE(ca.IsCA());
    EXPECT_TRUE(ca.IsSelfIssued());
    EXPECT_FALSE(full.IsCA());
    EXPECT_FALSE(full.IsSelfIssued());
    EXPECT_TRUE(full.IsIssuedByQel());
    EXPECT_TRUE(full.IsQelStandardOrPublic());
    EXPECT_FALSE(ec.IsIssuedByQel());
    EXPECT_FALSE(ec.IsQelStandardOrPublic());
    // The two objects were loaded separately, so equality has to come from the certificate content
    // and not from a shared pointer.
    EXPECT_TRUE(full.Equals(Load("full")));
    EXPECT_FALSE(full.Equals(ca));
    // An empty certificate answers false to these questions and does not throw.
    EXPECT_FALSE(X509Certificate().IsCA());
    EXPECT_FALSE(X509Certificate().HasQcSSCD());
}

TEST(X509Certificate, CompareModes)
{
    const X509Certificate full = Load("full");
    const X509Certificate fullCopy(full);
    const X509Certificate v1 = Load("v1");
    const X509Certificate pss = Load("pss");
    const X509Certificate ec = Load("ecleaf");
    const X509Certificate md5 = Load("md5");
    // Modes 0, 2 and 4 each accept the copy and refuse v1, so these rows alone do not tell them
    // apart. Mode 1 is looser: it pairs full with v1 but still refuses ec.
    EXPECT_TRUE(full.Compare(0, fullCopy));
    EXPECT_FALSE(full.Compare(0, v1));
    EXPECT_TRUE(full.Compare(1, v1));
    EXPECT_FALSE(full.Compare(1, ec));
    EXPECT_TRUE(full.Compare(2, fullCopy));
    EXPECT_FALSE(full.Compare(2, v1));
    EXPECT_TRUE(full.Compare(3, fullCopy));
    EXPECT_FALSE(full.Compare(3, v1));
    EXPECT_TRUE(v1.Compare(3, pss));  // both from the Qel standard CA
    EXPECT_FALSE(v1.Compare(3, ec));
    EXPECT_TRUE(ec.Compare(3, md5));  // neither qualified nor paired
    EXPECT_TRUE(full.Compare(4, fullCopy));
    EXPECT_FALSE(full.Compare(4, v1));
    // A mode outside the tested range from 0 to 5 answers false even for an identical certificate.
    EXPECT_FALSE(full.Compare(7, fullCopy));

    X509Certificate cleared = Load("full");
    cleared.Clear();
    EXPECT_TRUE(cleared.IsEmpty());
    EXPECT_EQ(cleared.GetSubjectString(kNamePrintFlags), L"");
    // An empty certificate matches nothing in these modes, whichever side of the comparison it is
    // on.
    for (int mode = 0; mode <= 5; ++mode) {
        EXPECT_FALSE(cleared.Compare(mode, full));
        EXPECT_FALSE(full.Compare(mode, cleared));
    }
}

TEST(X509Certificate, OwnershipActions)
{
    const std::string pem = ReadFile(PkiFile("full.pem"));
    const auto readX509 = [&] {
        // The BIO reads straight from the string without copying it, so pem must outlive the BIO.
        // The parsed X509 is independent of both, and each call hands the caller one reference to
        // release.
        BIO* bio = BIO_new_mem_buf(pem.data(), static_cast<int>(pem.size()));
        X509* x = PEM_read_bio_X509(bio, nullptr, nullptr, nullptr);
        BIO_free(bio);
        return x;
    };
    X509* shared = readX509();
    X509Certificate byShare(shared, X509Share);
    X509_free(shared); // the certificate keeps its own reference
    EXPECT_EQ(byShare.GetSerialNumberStringHex(), "FF");
    EXPECT_EQ(byShare.GetX509(), shared);

    X509* taken = readX509();
    // There is no X509_free for this pointer: the certificate now owns the only reference, and
    // freeing it here would release it twice.
    X509Certificate byTakeOver(taken, X509TakeOver);
    EXPECT_EQ(byTakeOver.GetX509(), taken);

    X509* copied = readX509();
    X509Certificate byDuplicate(copied, X509Duplicate);
    EXPECT_NE(byDuplicate.GetX509(), copied);
    // Duplicating leaves the caller's object alone, so the caller still has to free it.
    X509_free(copied);
    EXPECT_TRUE(byDuplicate.Equals(byShare));

    // The pointer is the same as the one GetX509 returns, but it carries an extra reference that
    // the caller must release.
    X509* ref = byDuplicate.GetX509Ref();
    EXPECT_EQ(ref, byDuplicate.GetX509());
    X509_free(ref);
    EXPECT_EQ(X509Certificate().GetX509Ref(), nullptr);

    X509* other = readX509();
    EXPECT_EQ(CodeOf([&] { X509Certificate bad(other, 3); }), 102);
    // The constructor threw on the unknown action 3 and took nothing over, so the caller still
    // owns the object.
    X509_free(other);
    // The casts are needed to choose the constructor, since a plain nullptr would fit several
    // pointer types.
    EXPECT_EQ(CodeOf([] { X509Certificate bad(static_cast<X509*>(nullptr), 0); }), 102);
    EXPECT_EQ(CodeOf([] { X509Certificate bad(static_cast<const X509*>(nullptr)); }), 102);

    // The flag decides between sharing the X509 (false) and making a separate one (true).
    const X509Certificate sharing(byShare, false);
    EXPECT_EQ(sharing.GetX509(), byShare.GetX509());
    const X509Certificate duplicate(byShare, true);
    EXPECT_NE(duplicate.GetX509(), byShare.GetX509());
    EXPECT_TRUE(X509Certificate(X509Certificate(), false).IsEmpty());
}

TEST(X509Certificate, CopyWithKeySharesTheKey)
{
    // Held by pointer so that the source can be destroyed before the copy's key is used, which
    // shows that the copy does not lean on it.
    auto source = std::make_unique<X509Certificate>(Load("full"));
    CryptKeyRSA key;
    const std::string pem = ReadFile(PkiFile("leaf.key"));
    key.ImportPem(pem.c_str(), "");
    CryptKey* attached = source->SetPrivateKey(&key);
    ASSERT_NE(attached, nullptr);
    EXPECT_EQ(attached->GetEvpPkey(), key.GetEvpPkey());
    X509Certificate copy(*source);
    source.reset();
    ASSERT_NE(copy.GetPrivateKey(), nullptr);
    EXPECT_EQ(copy.GetPrivateKey()->GetEvpPkey(), key.GetEvpPkey());
    EXPECT_TRUE(copy.CheckPrivateKey());
    auto* rsa = dynamic_cast<CryptKeyRSA*>(copy.GetPrivateKey());
    ASSERT_NE(rsa, nullptr);
    // The round trip needs the private half, so it proves that the copy holds a complete key. Both
    // calls must pass the same second argument.
    EXPECT_EQ(ToString(rsa->PrivateDecrypt(rsa->PublicEncrypt(ToBytes("x"), 1), 1)), "x");
    EXPECT_FALSE(Load("ecleaf").CheckPrivateKey());
    // Passing null detaches the key and returns null; the certificate itself stays loaded.
    EXPECT_EQ(copy.SetPrivateKey(nullptr), nullptr);
    EXPECT_FALSE(copy.CheckPrivateKey());

    X509Certificate moved(std::move(copy));
    // The standard leaves most moved-from objects unspecified, but this class promises an empty
    // one.
    EXPECT_TRUE(copy.IsEmpty());
    EXPECT_EQ(moved.GetSerialNumberStringHex(), "FF");
    X509Certificate assigned;
    assigned = moved;
    EXPECT_EQ(assigned.GetSubjectName().GetCommonName(), L"Žluťoučký kůň");
}

TEST(X509Certificate, ImportExportAndErrors)
{
    const std::string der = ReadFile(PkiFile("full.der"));
    const std::string pem = ReadFile(PkiFile("full.pem"));
    X509Certificate cert;
    cert.Import(reinterpret_cast<const unsigned char*>(der.data()), static_cast<int>(der.size()));
    EXPECT_EQ(ToString(cert.Export()), der);
    // The comparison is byte for byte, so full.pem may hold nothing but the PEM block, without a
    // readable heading.
    EXPECT_EQ(cert.ExportPEM(), pem);
    EXPECT_TRUE(X509Certificate().Export().empty());
    EXPECT_EQ(X509Certificate().ExportPEM(), "");

    EXPECT_EQ(CodeOf([&] { cert.Import(nullptr, 5); }), 102);
    EXPECT_EQ(CodeOf([&] { cert.Import(reinterpret_cast<const unsigned char*>(der.data()), 0); }), 102);
    EXPECT_EQ(CodeOf([&] { cert.Import(reinterpret_cast<const unsigned char*>("garbage"), 7); }), 109);
    // The certificate imported at the start is gone after these refused calls, so a caller cannot
    // go on using the old one after a failure.
    EXPECT_TRUE(cert.IsEmpty());
    EXPECT_EQ(CodeOf([&] { cert.Import(reinterpret_cast<const unsigned char*>(der.data()), 100); }), 109);
    // The armour is well formed but the body is no certificate. This is reported as 111, unlike
    // the 109 for bad DER.
    EXPECT_EQ(CodeOf([&] { cert.ImportPEM("-----BEGIN CERTIFICATE-----\nAAAA\n-----END CERTIFICATE-----\n"); }),
              111);
    EXPECT_EQ(CodeOf([&] { cert.ImportPEM(nullptr); }), 102);
    EXPECT_EQ(CodeOf([&] { cert.ImportPEM(""); }), 102);
    cert.ImportPEM(pem.c_str());
    EXPECT_EQ(cert.GetSerialNumberStringDec(), "255");

    // An empty certificate's thumbprint is the digest of nothing.
    EXPECT_EQ(X509Certificate().GetThumbprintString(), "da39a3ee5e6b4b0d3255bfef95601890afd80709");
}

namespace {

// The level must match exactly while the text need only contain the part. The order and number of
// the lines are not checked.
bool HasLine(const std::vector<QelTesting::LogLine>& lines, const std::wstring& level, const std::wstring& part)
{
    return std::any_of(lines.begin(), lines.end(),
                       [&](const auto& l) { return l.level == level && l.text.find(part) != std::wstring::npos; });
}

} // namespace

TEST(X509Certificate, FailuresAreLoggedAndImportIsTraced)
{
    QelTesting::LogCapture capture(CryptLogDomain());
    CryptLogDomain().SetLogRootName(L"QelCrypt2");
    X509Certificate cert;
    EXPECT_EQ(CodeOf([&] { cert.Import(reinterpret_cast<const unsigned char*>("garbage"), 7); }), 109);
    // Fetches the lines afresh on each use, because more are logged between the checks.
    const auto lines = [&] { return capture.LinesOf(L"QelCrypt2.X509Certificate"); };
    EXPECT_TRUE(HasLine(lines(), L"ERROR", L"Import: d2i_X509() failed."));
    EXPECT_TRUE(HasLine(lines(), L"DEBUG", L"QelCrypt2Lib::X509Certificate::Import"));
    EXPECT_EQ(CodeOf([&] { cert.ImportPEM(""); }), 102);
    EXPECT_TRUE(HasLine(lines(), L"ERROR", L"ImportPEM: Invalid pszCert"));
    // Both imports failed, so the certificate is still empty here and the call takes the branch
    // that logs the null pointer.
    EXPECT_FALSE(cert.HasQcSSCD());
    EXPECT_TRUE(HasLine(lines(), L"DEBUG", L"HasQcSSCD - m_pX509 == NULL."));
    // Clears the root name set above, so that it does not stay behind in the log domain for later
    // tests.
    CryptLogDomain().SetLogRootName(nullptr);
}
