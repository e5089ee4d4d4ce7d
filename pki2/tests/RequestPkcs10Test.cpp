// PKCS#10 requests signed through a key's callbacks, as openssl reads them:
// subject, alternative names with one directory name last, basic
// constraints, key usage and extended key usage, a request attribute of the
// authority's, and the subject key identifier; the builder's refusals.
#include "TestProvider.h"

#include "pki2/CertificateMemory.h"
#include "pki2/Pkcs10.h"
#include "pki2/QelPKI2Exception.h"
#include "pki2/RequestPkcs10.h"
#include "pki2/SystemStoreWindows.h"

#include <crypt2/CryptKey.h>
#include <crypt2/X509Certificate.h>
#include <testsupport/OpenSslCli.h>

#include <gtest/gtest.h>

#include <openssl/objects.h>
#include <openssl/rsa.h>
#include <openssl/x509.h>
#include <platform/CryptoApiCertContext.h>
#include <platform/CryptoApiStore.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>

using namespace QelPKI2Lib;

namespace {

using Bytes = RequestPkcs10::Bytes;

// Builds PKCS#10 requests with software RSA and EC keys and compares what openssl prints about
// them with the values put in. The suite shares one temporary directory, s_dir, where the keys are
// generated once and where the helpers write files under fixed names, so a later test overwrites
// request.der. A test fills a builder, calls Create with a key from Key, and passes the encoding
// to VerifiedText; refusals go through Expect, which compares error number and text. The other
// tests use the lower-level builder with its hook, the renewal functions and the certificate
// store.
class RequestPkcs10Test : public ::testing::Test {
protected:
    // The directory must exist before anything else, because Path dereferences s_dir. The keys
    // land in rsa.pem and ec.pem, the names that Key later completes with ".pem". skid.cnf is the
    // extension file that makes openssl compute a key identifier of its own for comparison.
    static void SetUpTestSuite()
    {
        s_dir = new TestSupport::TempDir();
        ASSERT_TRUE(TestSupport::GenerateKey(*s_dir, "rsa2048", "rsa"));
        ASSERT_TRUE(TestSupport::GenerateKey(*s_dir, "P-256", "ec"));
        TestSupport::WriteText(Path("skid.cnf"), "subjectKeyIdentifier=hash\n");
    }
    static void TearDownTestSuite()
    {
        delete s_dir;
        // A repeated run of the suite in the same process goes through SetUpTestSuite again and
        // gets a new directory; until then no helper may be called.
        s_dir = nullptr;
    }
    static std::string Path(const std::string& name) { return *s_dir / name; }
    // Reads the PEM file again on each call and returns a new object, so its list of recorded
    // calls belongs to one test. Tests that expect exactly one signing call depend on that.
    static std::shared_ptr<SoftwareKey> Key(const std::string& name)
    {
        // A key of no Windows provider: its requests leave no placeholder.
        auto key = std::make_shared<SoftwareKey>(L"Request key", SoftwareKey::ReadKey(Path(name + ".pem")));
        key->SetProviderType(IProvider::None);
        return key;
    }
    static std::string Text(const std::string& name)
    {
        const TestSupport::Bytes bytes = TestSupport::ReadFileBytes(Path(name));
        return std::string(bytes.begin(), bytes.end());
    }
    // openssl verifies the request's signature and prints it.
    static std::string VerifiedText(const Bytes& request)
    {
        // request.der stays in the directory after the call. The first test reads it again when it
        // has openssl issue a certificate from the same request.
        TestSupport::WriteFile(Path("request.der"), TestSupport::Bytes(request.begin(), request.end()));
        // A failed openssl run gives an empty string, in which a search for expected text finds
        // nothing, so the caller's check fails.
        if (!TestSupport::OpenSsl(*s_dir, {"req", "-inform", "DER", "-in", "request.der", "-noout", "-verify",
                                           "-text", "-out", "request.txt"}))
            return std::string();
        return Text("request.txt");
    }
    // A call that returns normally is recorded as a failure; otherwise a missing refusal would
    // pass unnoticed. Only QelPKI2Exception is caught, and both its number and its whole message
    // must match.
    static void Expect(const std::function<void()>& call, int number, const std::wstring& text)
    {
        try {
            call();
            ADD_FAILURE() << "no error, expected " << number;
        } catch (const QelPKI2Exception& e) {
            EXPECT_EQ(e.GetErrorNumber(), number);
            EXPECT_EQ(e.GetErrorMessage(), text);
        }
    }

    static inline TestSupport::TempDir* s_dir = nullptr;
};

TEST_F(RequestPkcs10Test, OpensslVerifiesTheRequestAndReadsItsExtensions)
{
    RequestPkcs10 request;
    request.AddSubjectAttribute("2.5.4.6", "CZ", V_ASN1_PRINTABLESTRING);
    // U+00E1 is the two bytes C3 A1 in UTF-8, which openssl prints escaped; the expected subject
    // below therefore contains \C3\A1.
    request.AddSubjectAttribute("2.5.4.3", std::wstring(L"Jan Nov\u00e1k"), V_ASN1_UTF8STRING);
    request.AddSubjectAttribute("2.5.4.10", "Moved", V_ASN1_UTF8STRING);
    // The update replaces the value where it stands: the subject is expected to hold one O, with
    // the value Qel, still after CN.
    request.UpdateSubjectAttribute("2.5.4.10", "Qel", V_ASN1_UTF8STRING);
    // The three directory-name attributes come first but make one name,
    // the last of the alternative names.
    request.AddSubjectAlternativeName_DirectoryName("2.5.4.6", "CZ", V_ASN1_PRINTABLESTRING, false);
    request.AddSubjectAlternativeName_DirectoryName("2.5.4.10", "Dir Org", V_ASN1_UTF8STRING, false);
    request.AddSubjectAlternativeName_DirectoryName("2.5.4.3", "Dir Name", V_ASN1_UTF8STRING, false);
    // The number selects the kind of name, as the printed text shows: 1 is an e-mail address, 2 a
    // DNS name and 7 an IP address. The overload taking a vector makes one entry of each element,
    // so the two DNS names come out separately and in order.
    request.AddSubjectAlternativeName(1, "jan@example.cz", false);
    request.AddSubjectAlternativeName(2, qelstd::QelVector<RequestPkcs10::String>{"a.example.cz", "b.example.cz"},
                                      false);
    request.AddSubjectAlternativeName(7, "192.168.1.10", false);
    request.AddSubjectAlternativeName(7, "fe80::1", false);
    request.AddSubjectAlternativeName_OtherName("1.3.6.1.4.1.58213.4.6", "123456", V_ASN1_UTF8STRING, false);
    // A path length of -1 means none is written. The expected text has a line end directly after
    // CA:FALSE, so a printed path length would break the match.
    request.SetBasicConstraints(false, -1, true);
    // The argument uses the bit order of the encoded key usage byte, while GetKeyUsage counts from
    // the low end: 0x80 becomes 0x001 and 0x40 becomes 0x002, together 0x003. Adding 0x80 twice
    // changes nothing, and the later false for 0x40 does not take back the critical flag.
    request.SetKeyUsage(0x80, false);
    request.SetKeyUsage(0x80, false);
    request.SetKeyUsageCritical(true);
    request.SetKeyUsage(0x40, false);
    EXPECT_EQ(request.GetKeyUsage(), 0x003);
    // A usage may be given by short name or by dotted identifier. A text that is neither is
    // dropped without an error, unlike a bad subject identifier, which makes Create fail.
    request.AddExtendedKeyUsage("clientAuth", false);
    request.AddExtendedKeyUsage("1.3.6.1.5.5.7.3.4", false);
    request.AddExtendedKeyUsage("not an object", false);
    // The value must be complete DER: the second byte announces six more bytes and six follow. The
    // refusals test passes one whose length does not fit.
    const Bytes attribute{0x30, 0x06, 0x02, 0x01, 0x01, 0x04, 0x01, 0x2A};
    request.AddAttribute("1.3.6.1.4.1.58213.4.1", attribute);

    std::shared_ptr<SoftwareKey> key = Key("rsa");
    RequestPkcs10::String skid;
    const Bytes der = request.Create(key, "SHA256", skid, 1);
    ASSERT_EQ(key->calls.size(), 1u);
    // The padding given to Create reaches the key's callback unchanged; 1 is OpenSSL's
    // RSA_PKCS1_PADDING.
    EXPECT_EQ(key->calls[0].padding, 1);
    const std::string text = VerifiedText(der);
    ASSERT_FALSE(text.empty());
    EXPECT_NE(text.find("Subject: C = CZ, CN = Jan Nov\\C3\\A1k, O = Qel\n"), std::string::npos) << text;
    EXPECT_NE(text.find("X509v3 Subject Alternative Name: \n"), std::string::npos) << "not critical\n" << text;
    EXPECT_NE(text.find("email:jan@example.cz, DNS:a.example.cz, DNS:b.example.cz, IP Address:192.168.1.10, "
                        "IP Address:FE80:0:0:0:0:0:0:1, othername: 1.3.6.1.4.1.58213.4.6::123456, "
                        "DirName:/C=CZ/O=Dir Org/CN=Dir Name\n"),
              std::string::npos)
        << text;
    EXPECT_NE(text.find("X509v3 Basic Constraints: critical\n                    CA:FALSE\n"), std::string::npos)
        << "no path length\n" << text;
    EXPECT_NE(text.find("X509v3 Key Usage: critical\n                    Digital Signature, Non Repudiation\n"),
              std::string::npos)
        << "one bit each, critical by the first entries\n" << text;
    EXPECT_NE(text.find("X509v3 Extended Key Usage: \n                    TLS Web Client Authentication, "
                        "E-mail Protection\n"),
              std::string::npos)
        << "the unknown name left out\n" << text;
    EXPECT_NE(text.find("1.3.6.1.4.1.58213.4.1"), std::string::npos) << text;

    // The identifier is the one openssl gives a certificate of the request.
    ASSERT_TRUE(TestSupport::OpenSsl(*s_dir, {"x509", "-req", "-inform", "DER", "-in", "request.der", "-key",
                                              "rsa.pem", "-extfile", "skid.cnf", "-out", "issued.pem"}));
    ASSERT_TRUE(TestSupport::OpenSsl(*s_dir, {"x509", "-in", "issued.pem", "-noout", "-ext", "subjectKeyIdentifier",
                                              "-out", "skid.txt"}));
    std::string expected = Text("skid.txt");
    // Drops the heading line, then the colons and white space, leaving the bare hex digits. The
    // comparison is exact, so the identifier from Create must use the same upper-case letters; 40
    // digits are the 20 bytes of a SHA-1 hash.
    expected = expected.substr(expected.find('\n') + 1);
    expected.erase(std::remove_if(expected.begin(), expected.end(), [](char c) { return c == ':' || c == ' ' ||
                                                                                    c == '\n'; }),
                   expected.end());
    EXPECT_EQ(skid.size(), 40u);
    EXPECT_EQ(std::string(skid), expected);

    // This reference belongs to the caller and is released at the end of the test.
    EVP_PKEY* publicKey = key->GetPublicEVP_PKEY();
    EXPECT_TRUE(RequestPkcs10::VerifySignature(der, publicKey));
    Bytes damaged = der;
    // The signature is the last element of a request, so flipping a bit of the final byte leaves
    // the structure readable and spoils only the signature. The next two inputs cover DER that is
    // no request and no input at all; each gives false, not an exception.
    damaged[damaged.size() - 1] ^= 0x01;
    EXPECT_FALSE(RequestPkcs10::VerifySignature(damaged, publicKey));
    EXPECT_FALSE(RequestPkcs10::VerifySignature(Bytes{0x30, 0x03, 0x02, 0x01, 0x00}, publicKey));
    EXPECT_FALSE(RequestPkcs10::VerifySignature(Bytes(), publicKey));
    EVP_PKEY_free(publicKey);
}

// PSS and ECDSA requests, and the names that choose SHA-256; an empty
// request has an empty subject and no extension request.
TEST_F(RequestPkcs10Test, PssAndEcdsaRequestsVerify)
{
    // The four algorithm texts are a signature name, a signature identifier, a digest identifier
    // and a digest name, and all lead to SHA-256. The padding decides the RSA scheme: 6 gives PSS
    // even though the name says sha256WithRSAEncryption, and -1 leaves the default, which for RSA
    // comes out as PKCS#1 v1.5.
    const struct {
        const char* key;
        const char* algorithm;
        int padding;
        const char* signature;
    } rows[] = {
        {"rsa", "sha256WithRSAEncryption", 6, "rsassaPss"},
        {"rsa", "1.2.840.113549.1.1.11", 1, "sha256WithRSAEncryption"},
        {"rsa", "2.16.840.1.101.3.4.2.1", -1, "sha256WithRSAEncryption"},
        {"ec", "SHA256", -1, "ecdsa-with-SHA256"},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.algorithm);
        RequestPkcs10 request;
        std::shared_ptr<SoftwareKey> key = Key(row.key);
        RequestPkcs10::String skid;
        const Bytes der = request.Create(key, row.algorithm, skid, row.padding);
        ASSERT_EQ(key->calls.size(), 1u);
        // The key's callback receives the finished digest, not the request. This holds for the PSS
        // row too, so the padding is left to the key's side.
        EXPECT_EQ(key->calls[0].data.size(), 32u) << "a SHA-256 digest";
        const std::string text = VerifiedText(der);
        EXPECT_NE(text.find(std::string("Signature Algorithm: ") + row.signature), std::string::npos) << text;
        EXPECT_NE(text.find("Attributes:\n            (none)\n"), std::string::npos) << "no extension request\n"
                                                                                << text;
        EXPECT_NE(text.find("Subject: \n"), std::string::npos) << text;
    }
}

// Refusals come at two moments. Wrong numbers are refused by the setter itself, while texts and
// values that have to be encoded are stored and refused only by Create. The adding calls stand
// outside Expect in the first blocks, so an exception thrown too early fails the test.
TEST_F(RequestPkcs10Test, RefusalsNameTheirCause)
{
    std::shared_ptr<SoftwareKey> key = Key("rsa");
    const auto create = [&key](RequestPkcs10& request, const char* algorithm) {
        RequestPkcs10::String skid;
        request.Create(key, algorithm, skid, 1);
    };
    const std::wstring badIp = L"PKCS10: bad SAN IP";
    // In turn: too few groups without "::", a part above 255, only three parts, and a group of
    // five hex digits, above FFFF.
    for (const char* address : {"1:2:3", "300.1.1.1", "1.2.3", "fe80::10000"}) {
        SCOPED_TRACE(address);
        RequestPkcs10 request;
        request.AddSubjectAlternativeName(7, address, false);
        Expect([&] { create(request, "SHA256"); }, 102, badIp);
    }
    {
        RequestPkcs10 request;
        // The header announces five bytes but only one follows, so the value cannot be parsed.
        request.AddAttribute("1.3.6.1.4.1.58213.4.1", Bytes{0x30, 0x05, 0x02});
        Expect([&] { create(request, "SHA256"); }, 102, L"PKCS10: bad req attribute");
    }
    {
        RequestPkcs10 request;
        Expect([&] { create(request, "no such digest"); }, 102, L"PKCS10: bad hash algorithm");
    }
    {
        RequestPkcs10 request;
        request.AddSubjectAttribute("not an oid", "x", V_ASN1_UTF8STRING);
        Expect([&] { create(request, "SHA256"); }, 102, L"PKCS10: bad subject");
    }
    {
        RequestPkcs10 request;
        // Kind 3 lies within the range the setter accepts, so it is refused only when Create tries
        // to encode it; 9 and -1 below are outside the range and fail at once.
        request.AddSubjectAlternativeName(3, "x400", false);
        Expect([&] { create(request, "SHA256"); }, 102, L"PKCS10: bad SAN");
    }
    {
        RequestPkcs10 request;
        request.AddSubjectAlternativeName_DirectoryName("not an oid", "x", V_ASN1_UTF8STRING, false);
        Expect([&] { create(request, "SHA256"); }, 102, L"PKCS10: bad SAN dirname");
    }
    RequestPkcs10 request;
    // One below the -1 that stands for no path length. This and the following refusals share one
    // builder, which must remain usable for the key usage checks at the end.
    Expect([&] { request.SetBasicConstraints(false, -2, false); }, 102, L"PKCS10: bad parameter");
    Expect([&] { request.AddSubjectAlternativeName(9, "x", false); }, 102, L"PKCS10: bad parameter");
    Expect([&] { request.AddSubjectAlternativeName(-1, "x", false); }, 102, L"PKCS10: bad parameter");
    // SetKeyUsage takes a single bit per call; 0x03 has two set and gets the general error 100
    // instead of 102.
    Expect([&] { request.SetKeyUsage(0x03, false); }, 100, L"PKCS10: general error");
    Expect([&] {
        RequestPkcs10::String skid;
        request.Create(nullptr, "SHA256", skid, 1);
    }, 102, L"PKCS10: bad parameter");
    // Several bits may be given at once here. 0x80 becomes 0x001 and 0x20 becomes 0x004, while the
    // bits of 0x300 are dropped without an error, which leaves 0x005.
    request.SetKeyUsageAll(0x80 | 0x20 | 0x300, false);
    EXPECT_EQ(request.GetKeyUsage(), 0x005);
    request.ClearKeyUsage();
    EXPECT_EQ(request.GetKeyUsage(), 0);
}

// The builder's request-info hook: an unchanged info, a replacement that
// takes the request's place and is what gets signed, and its failures.
TEST_F(RequestPkcs10Test, RequestInfoHookReplacesWhatIsSigned)
{
    using qelCertReqPKCS10::Pkcs10;
    // The key as Create hands it to the builder: signing through the key's
    // callbacks.
    std::shared_ptr<SoftwareKey> software = Key("rsa");
    std::unique_ptr<QelCrypt2Lib::CryptKey> key = software->GetCryptKey();
    ASSERT_TRUE(key);
    // A complete second request is the source of a well-formed replacement: its info part is cut
    // out below and given to the hook.
    Pkcs10 other;
    other.AddSubjectAttribute("2.5.4.3", "Replaced", V_ASN1_UTF8STRING);
    Pkcs10::Bytes otherDer;
    std::string skid;
    ASSERT_EQ(other.Create(key->GetEvpPkey(), "SHA256", otherDer, skid, 1, -1), Pkcs10::Ok);
    // d2i_X509_REQ moves the pointer it is given past the parsed bytes, so it gets a separate
    // cursor.
    const unsigned char* cursor = otherDer.data();
    X509_REQ* parsed = d2i_X509_REQ(nullptr, &cursor, static_cast<long>(otherDer.size()));
    ASSERT_NE(parsed, nullptr);
    // Starting from null makes OpenSSL allocate the output. The buffer is independent of the
    // parsed request, which can be freed first, and is itself released with OPENSSL_free once the
    // replacement has been built.
    unsigned char* tbs = nullptr;
    const int tbsLength = i2d_re_X509_REQ_tbs(parsed, &tbs);
    X509_REQ_free(parsed);
    ASSERT_GT(tbsLength, 0);
    struct Answer {
        bool result;
        bool modified;
        Pkcs10::Bytes replacement;
        int seen = 0;
    };
    Answer replace{true, true, Pkcs10::Bytes(tbs, static_cast<size_t>(tbsLength))};
    OPENSSL_free(tbs);
    // The lambda captures nothing and finds its Answer through the data pointer registered with
    // it, so that object must live as long as Create may call the hook.
    const auto hook = [](const Pkcs10::Bytes& info, Pkcs10::Bytes& replacement, bool& modified, void* data) {
        auto* answer = static_cast<Answer*>(data);
        // An empty info is marked with -1, so the later check for 1 proves a single call that did
        // receive data.
        answer->seen = info.empty() ? -1 : answer->seen + 1;
        replacement = answer->replacement;
        modified = answer->modified;
        return answer->result;
    };

    Pkcs10 builder;
    builder.AddSubjectAttribute("2.5.4.3", "Original", V_ASN1_UTF8STRING);
    Pkcs10::Bytes der;
    builder.SetRequestInfoHook(hook, &replace);
    ASSERT_EQ(builder.Create(key->GetEvpPkey(), "SHA256", der, skid, 1, -1), Pkcs10::Ok);
    EXPECT_EQ(replace.seen, 1);
    const std::string text = VerifiedText(der);
    EXPECT_NE(text.find("Subject: CN = Replaced\n"), std::string::npos) << text;

    // With modified false the replacement is ignored, even though the hook has assigned it, and
    // the builder's own subject is signed.
    Answer unchanged{true, false, {}};
    builder.SetRequestInfoHook(hook, &unchanged);
    ASSERT_EQ(builder.Create(key->GetEvpPkey(), "SHA256", der, skid, 1, -1), Pkcs10::Ok);
    EXPECT_NE(VerifiedText(der).find("Subject: CN = Original\n"), std::string::npos);

    // Three ways to fail: the hook answers false, it claims a change but supplies nothing, or it
    // supplies bytes that are no request info. They share one result code.
    Answer failed{false, false, {}};
    Answer empty{true, true, {}};
    Answer garbage{true, true, {0x30, 0x01, 0x00}};
    for (Answer* answer : {&failed, &empty, &garbage}) {
        builder.SetRequestInfoHook(hook, answer);
        EXPECT_EQ(builder.Create(key->GetEvpPkey(), "SHA256", der, skid, 1, -1), Pkcs10::RequestInfoHookFailed);
        // der still held the good request of the preceding Create, so this shows that a failure
        // clears the output.
        EXPECT_TRUE(der.empty());
    }
}

// A renewal: the request inside a CMS message signed by the key of the
// certificate being renewed, which openssl verifies and unwraps.
TEST_F(RequestPkcs10Test, RenewalRequestIsSignedByTheOldCertificate)
{
    // The old certificate is self-signed with rsa.pem, the same key that Key("rsa") loads, so the
    // certificate and the key that signs the message belong together.
    ASSERT_TRUE(TestSupport::OpenSsl(*s_dir, {"req", "-x509", "-new", "-key", "rsa.pem", "-subj", "/CN=Old",
                                              "-days", "30", "-outform", "DER", "-out", "old.der"}));
    const TestSupport::Bytes oldDer = TestSupport::ReadFileBytes(Path("old.der"));
    QelCrypt2Lib::X509Certificate parsed(oldDer.data(), static_cast<int>(oldDer.size()));
    std::shared_ptr<SoftwareKey> key = Key("rsa");
    CertificateMemory old(parsed, key->Clone());

    RequestPkcs10 request;
    request.AddSubjectAttribute("2.5.4.3", "Renewed", V_ASN1_UTF8STRING);
    RequestPkcs10::String skid;
    const Bytes der = request.Create(key, "SHA256", skid, 1);
    const Bytes wrapped = RequestPkcs10::SignByRenewedCert(der, &old);
    TestSupport::WriteFile(Path("renewal.der"), TestSupport::Bytes(wrapped.begin(), wrapped.end()));
    // -noverify skips only the check of the signer's certificate chain, which a self-signed test
    // certificate would not pass; the message signature is still verified.
    ASSERT_TRUE(TestSupport::OpenSsl(*s_dir, {"cms", "-verify", "-noverify", "-inform", "DER", "-in", "renewal.der",
                                              "-out", "unwrapped.der"}));
    const TestSupport::Bytes unwrapped = TestSupport::ReadFileBytes(Path("unwrapped.der"));
    EXPECT_EQ(Bytes(unwrapped.begin(), unwrapped.end()), der) << "the request itself, attached";
    ASSERT_TRUE(TestSupport::OpenSsl(*s_dir, {"cms", "-cmsout", "-print", "-inform", "DER", "-in", "renewal.der",
                                              "-out", "renewal.txt"}));
    const std::string printed = Text("renewal.txt");
    EXPECT_NE(printed.find("algorithm: sha256"), std::string::npos) << printed;
    EXPECT_NE(printed.find("CN=Old"), std::string::npos) << "the certificate included\n" << printed;
    // Without signed attributes the signature covers the digest of the content directly.
    EXPECT_NE(printed.find("signedAttrs:\n          <ABSENT>"), std::string::npos) << "no signed attributes\n"
                                                                            << printed;

    Expect([&] { RequestPkcs10::SignByRenewedCert(der, nullptr); }, 102, L"PKCS10: bad parameter");
}

// A renewal takes over the old certificate's subject and extensions; the
// authority's issued identifiers only when asked to.
TEST_F(RequestPkcs10Test, LoadDataFromCertKeepsIssuedIdentifiersOnlyWhenAsked)
{
    // The dn section stays empty because the subject comes from -subj; the dir section supplies
    // the directory name that dirName:dir refers to.
    TestSupport::WriteText(Path("old.cnf"), "[req]\ndistinguished_name=dn\n[dn]\n[dir]\nC=CZ\nCN=Dir Name\n");
    ASSERT_TRUE(TestSupport::OpenSsl(
        *s_dir, {"req", "-x509", "-new", "-key", "rsa.pem", "-config", "old.cnf", "-subj",
                 "/CN=Old Name/serialNumber=QEL - 123", "-days", "30", "-addext",
                 "subjectAltName=critical,email:old@example.cz,DNS:old.example.cz,IP:10.1.2.3,"
                 "otherName:1.3.6.1.4.1.58213.4.6;UTF8:58213,otherName:1.2.3.4;UTF8:kept,dirName:dir",
                 "-addext", "keyUsage=critical,digitalSignature,keyEncipherment", "-addext",
                 "extendedKeyUsage=clientAuth", "-outform", "DER", "-out", "loaded.der"}));
    const TestSupport::Bytes oldDer = TestSupport::ReadFileBytes(Path("loaded.der"));
    QelCrypt2Lib::X509Certificate old(oldDer.data(), static_cast<int>(oldDer.size()));
    std::shared_ptr<SoftwareKey> key = Key("rsa");
    for (bool keep : {false, true}) {
        SCOPED_TRACE(keep ? "kept" : "left out");
        RequestPkcs10 request;
        request.LoadDataFromCert(old, keep);
        // digitalSignature is 0x001 and keyEncipherment 0x004.
        EXPECT_EQ(request.GetKeyUsage(), 0x005);
        RequestPkcs10::String skid;
        const std::string text = VerifiedText(request.Create(key, "SHA256", skid, 1));
        EXPECT_NE(text.find("CN = Old Name"), std::string::npos) << text;
        EXPECT_EQ(text.find("QEL - 123") != std::string::npos, keep) << text;
        EXPECT_EQ(text.find("1.3.6.1.4.1.58213.4.6") != std::string::npos, keep) << text;
        EXPECT_NE(text.find("X509v3 Subject Alternative Name: critical\n"), std::string::npos) << text;
        EXPECT_NE(text.find("email:old@example.cz, DNS:old.example.cz, IP Address:10.1.2.3"), std::string::npos)
            << text;
        EXPECT_NE(text.find("othername: 1.2.3.4::kept"), std::string::npos) << text;
        EXPECT_NE(text.find("DirName:/C=CZ/CN=Dir Name\n"), std::string::npos) << text;
        EXPECT_NE(text.find("X509v3 Key Usage: critical\n                    Digital Signature, Key Encipherment\n"),
                  std::string::npos)
            << text;
        EXPECT_NE(text.find("TLS Web Client Authentication"), std::string::npos) << text;
    }
}

} // namespace

// A key of a CryptoAPI provider leaves its request's placeholder in the
// user's "REQUEST" store: the request's subject as subject and issuer,
// serial 0x0201, 40 days, bound to the key's container; a PKCS#11 key leaves
// none.
TEST_F(RequestPkcs10Test, CryptoApiKeyLeavesRequestPlaceholder)
{
    TestSupport::TempDir data;
    const char* previous = std::getenv("XDG_DATA_HOME");
    // The text is copied before setenv, which may invalidate the pointer from getenv. Whether the
    // variable existed is kept apart, since an empty value and an unset variable are restored
    // differently.
    const std::string restore = previous != nullptr ? previous : "";
    setenv("XDG_DATA_HOME", data.Path().c_str(), 1);
    std::filesystem::create_directories(data.Path() + "/qel-certstores/REQUEST");
    // The destructor also runs when an ASSERT leaves the test early. The object is declared after
    // the string it refers to and after the temporary directory, so it is destroyed before both.
    struct Restore {
        const std::string& value;
        bool had;
        ~Restore() { had ? setenv("XDG_DATA_HOME", value.c_str(), 1) : unsetenv("XDG_DATA_HOME"); }
    } restoreEnvironment{restore, previous != nullptr};

    // The encodings of the store's certificates with their containers.
    const auto placeholders = [] {
        std::vector<std::pair<Bytes, std::u16string>> found;
        SystemStoreWindows store(L"REQUEST", true);
        // Each enumeration call frees the context passed to it, so the loop releases nothing
        // itself. Leaving it early would leak the current context.
        for (qelwin::PCCERT_CONTEXT context = qelwin::CertEnumCertificatesInStore(store.GetStoreHandle(), nullptr);
             context != nullptr; context = qelwin::CertEnumCertificatesInStore(store.GetStoreHandle(), context)) {
            qelwin::DWORD size = 0;
            std::u16string container;
            if (qelwin::CertGetCertificateContextProperty(context, qelwin::CERT_KEY_PROV_INFO_PROP_ID, nullptr,
                                                          &size)) {
                // The first call only asked for the size. Words of eight bytes give the structure
                // the alignment its pointers need, and the division is rounded up: 20 bytes give
                // 20 / 8 + 1 = 3 words, or 24 bytes.
                std::vector<uint64_t> buffer(size / 8 + 1);
                qelwin::CertGetCertificateContextProperty(context, qelwin::CERT_KEY_PROV_INFO_PROP_ID, buffer.data(),
                                                          &size);
                const auto* info = reinterpret_cast<const qelwin::CRYPT_KEY_PROV_INFO*>(buffer.data());
                // The name pointer leads into buffer, so the text is copied before buffer goes out
                // of scope.
                container = reinterpret_cast<const char16_t*>(info->pwszContainerName);
            }
            found.emplace_back(Bytes(context->pbCertEncoded, context->pbCertEncoded + context->cbCertEncoded),
                               container);
        }
        return found;
    };

    std::shared_ptr<SoftwareKey> pkcs11 = Key("rsa");
    pkcs11->SetProviderType(IProvider::Pkcs11);
    RequestPkcs10 tokenRequest;
    tokenRequest.AddSubjectAttribute("2.5.4.3", "Token", V_ASN1_UTF8STRING);
    RequestPkcs10::String skid;
    ASSERT_FALSE(tokenRequest.Create(pkcs11, "SHA256", skid, 1).empty());
    // The empty store is also the starting point for the next part, where exactly one certificate
    // must appear.
    EXPECT_TRUE(placeholders().empty()) << "a PKCS#11 key leaves no placeholder";

    std::shared_ptr<SoftwareKey> csp = Key("rsa");
    csp->SetProviderType(IProvider::CspRsaFull);
    RequestPkcs10 request;
    request.AddSubjectAttribute("2.5.4.6", "CZ", V_ASN1_PRINTABLESTRING);
    request.AddSubjectAttribute("2.5.4.3", "Pending", V_ASN1_UTF8STRING);
    const Bytes der = request.Create(csp, "SHA256", skid, 1);
    ASSERT_FALSE(der.empty());
    const auto found = placeholders();
    ASSERT_EQ(found.size(), 1u);
    // The container carries the name that Key gives its SoftwareKey.
    EXPECT_EQ(found[0].second, u"Request key");
    TestSupport::WriteFile(Path("placeholder.der"), TestSupport::Bytes(found[0].first.begin(), found[0].first.end()));
    ASSERT_TRUE(TestSupport::OpenSsl(*s_dir, {"x509", "-inform", "DER", "-in", "placeholder.der", "-noout", "-text",
                                              "-out", "placeholder.txt"}));
    const std::string text = Text("placeholder.txt");
    EXPECT_NE(text.find("Version: 3 (0x2)"), std::string::npos) << text;
    EXPECT_NE(text.find("Serial Number: 513 (0x201)"), std::string::npos) << text;
    EXPECT_NE(text.find("Issuer: C = CZ, CN = Pending"), std::string::npos) << text;
    EXPECT_NE(text.find("Subject: C = CZ, CN = Pending"), std::string::npos) << text;
    EXPECT_EQ(text.find("X509v3 extensions"), std::string::npos) << text;
    // Exactly 40 days, and the request's key.
    ASSERT_TRUE(TestSupport::OpenSsl(*s_dir, {"x509", "-inform", "DER", "-in", "placeholder.der", "-noout",
                                              "-checkend", std::to_string(40 * 86400 - 120)}));
    EXPECT_NE(TestSupport::RunOpenSsl(s_dir->Path(), {"x509", "-inform", "DER", "-in", "placeholder.der", "-noout",
                                                      "-checkend", std::to_string(40 * 86400 + 120)}),
              0);
    ASSERT_TRUE(TestSupport::OpenSsl(*s_dir, {"x509", "-inform", "DER", "-in", "placeholder.der", "-noout", "-pubkey",
                                              "-out", "placeholder.pub"}));
    ASSERT_TRUE(TestSupport::OpenSsl(*s_dir, {"pkey", "-in", "rsa.pem", "-pubout", "-out", "rsa.pub"}));
    EXPECT_EQ(Text("placeholder.pub"), Text("rsa.pub"));
}
