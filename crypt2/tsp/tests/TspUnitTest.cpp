// Tokens, replies, texts and tables of the time-stamp library, with tokens
// made in the test by OpenSSL's own responder.
#include <tsp/TimeStampRequest.h>
#include <tsp/TimeStampResponse.h>
#include <tsp/TspClient.h>
#include <tsp/TspException.h>
#include <tsp/TspHash.h>
#include <tsp/TspKey.h>
#include <tsp/TspText.h>

#include <http/Base64Encode.h>
#include <http/HttpClientException.h>
#include <tsa/PeerProcess.h>

#include <gtest/gtest.h>

#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/ts.h>

#include <cstdio>
#include <ctime>
#include <functional>
#include <memory>
#include <string>

using namespace QelTsp2Lib;

namespace {

// Runs the call and returns the error number of an E, or 0 if nothing was thrown. Exceptions of
// other types are not caught and fail the test, so the type is checked along with the number. E is
// named by the caller and F is deduced.
template <typename E, typename F>
int CodeOf(F&& call)
{
    try {
        call();
    } catch (const E& e) {
        return e.GetErrorNumber();
    }
    return 0;
}

TEST(TspException, DescriptionsComeFromTheTable)
{
    EXPECT_EQ(TspException(101).GetErrorDescription(), L"An internal error.");
    EXPECT_EQ(TspException(138).GetErrorDescription(), L"The hash size is not correct.");
    // 139 lies outside this class's table, so the description falls back to the general text while
    // number and message are kept.
    const TspException outside(139, L"m");
    EXPECT_EQ(outside.GetErrorDescription(), L"Unspecified error");
    // Cloning through the base class must keep number, message and description; the caller owns
    // the copy.
    std::unique_ptr<qelstd::QelException> copy(outside.Clone());
    EXPECT_EQ(copy->GetErrorNumber(), 139);
    EXPECT_EQ(copy->GetErrorMessage(), L"m");
    EXPECT_EQ(copy->GetErrorDescription(), L"Unspecified error");

    using QelHttpClientLib::HttpClientException;
    // The HTTP exceptions have a table of their own: 139 is known there, 140 is a gap and 150 is
    // known again, so a range check alone would not do. The doubled full stop is part of the
    // expected text.
    EXPECT_EQ(HttpClientException(139).GetErrorDescription(), L"Unable to read public key..");
    EXPECT_EQ(HttpClientException(140).GetErrorDescription(), L"Unspecified error");
    EXPECT_EQ(HttpClientException(150).GetErrorDescription(), L"Not yet implemented.");
    EXPECT_EQ(QelHttpClientLib::QelHttpClientException(102).GetErrorDescription(), L"Invalid parameter value.");
}

TEST(TspHash, TableOfAlgorithms)
{
    // The identifiers are those of SHA-256, SHA-224 and SHA-1. The library's numbers follow its
    // own order, so callers have to go through this table.
    EXPECT_EQ(TspHash::FromOid("2.16.840.1.101.3.4.2.1"), 3);
    EXPECT_EQ(TspHash::FromOid("2.16.840.1.101.3.4.2.4"), 2);
    EXPECT_EQ(TspHash::FromOid("1.3.14.3.2.26"), 1);
    // This identifier names RSA signing with SHA-256, not a hash, and is refused with 112 although
    // a hash is part of it. A null pointer is a parameter error instead, 102.
    EXPECT_EQ(CodeOf<TspException>([] { TspHash::FromOid("1.2.840.113549.1.1.11"); }), 112);
    EXPECT_EQ(CodeOf<TspException>([] { TspHash::FromOid(nullptr); }), 102);
    EXPECT_EQ(TspHash::GetName(5), "SHA512");
    // Lookups by number do not throw: 6 has no name and gives an empty string, and 0 gives a null
    // digest.
    EXPECT_EQ(TspHash::GetName(6), "");
    EXPECT_EQ(TspHash::GetDigest(0), nullptr);
    // Number 4 is SHA-384, whose digest has 48 bytes.
    EXPECT_EQ(EVP_MD_get_size(TspHash::GetDigest(4)), 48);
}

TEST(TspText, IntegerForms)
{
    const unsigned char nonce[] = {0x00, 0x05};
    const unsigned char zero[] = {0x00};
    const unsigned char big[] = {0x01, 0x00};
    // The leading zero byte of a DER integer carries no value and disappears, but the digits still
    // come in whole bytes.
    EXPECT_EQ(IntegerHex(nonce, 2), "05");
    EXPECT_EQ(IntegerDecimal(nonce, 2), "5");
    EXPECT_EQ(IntegerHex(zero, 1), "00");
    // 256 needs two bytes, so the hex form is "0100" and not "100".
    EXPECT_EQ(IntegerHex(big, 2), "0100");
    EXPECT_EQ(IntegerDecimal(big, 2), "256");
    // A length of zero means that the integer is absent and prints as nothing, unlike the value
    // zero, which prints as "00".
    EXPECT_EQ(IntegerHex(nonce, 0), "");
    EXPECT_EQ(TimeText(0), L"01.01.1970 00:00:00");
}

// Copies by length, so zero bytes inside the string survive.
std::vector<unsigned char> Bytes(const std::string& s)
{
    return std::vector<unsigned char>(s.begin(), s.end());
}

// Feeds encoded replies to the parser and checks which are refused. A well-formed rejection is not
// a parse error: it gives code 0, and the caller learns of it from the status.
TEST(TimeStampResponse, StatusTable)
{
    struct Case {
        const char* name;
        std::string der;
        int code;
        int failureInfo;
    };
    // The lengths are spelled out because some of the strings contain zero bytes, at which a plain
    // literal would be cut off. Bad algorithm and missing failure info both report 0, so that
    // number alone does not show whether the field was there.
    const std::vector<Case> cases = {
        {"rejection, unaccepted policy", std::string("\x30\x0a\x30\x08\x02\x01\x02\x03\x03\x00\x00\x01", 12), 0, 15},
        {"rejection, bad algorithm", std::string("\x30\x09\x30\x07\x02\x01\x02\x03\x02\x07\x80", 11), 0, 0},
        {"rejection without failure info", std::string("\x30\x05\x30\x03\x02\x01\x02", 7), 0, 0},
        {"status 6", std::string("\x30\x05\x30\x03\x02\x01\x06", 7), 117, 0},
        {"only failure bit 1", std::string("\x30\x09\x30\x07\x02\x01\x02\x03\x02\x06\x40", 11), 117, 0},
        {"granted without token", std::string("\x30\x05\x30\x03\x02\x01\x00", 7), 0, 0},
        {"empty", std::string(), 116, 0},
        {"not a reply", std::string("\x04\x02\x01\x02", 4), 107, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TimeStampResponse response;
        EXPECT_EQ(CodeOf<TspException>([&] { response.Parse(Bytes(c.der)); }), c.code);
        // The getters are checked only after a successful parse; none of these replies carries a
        // token.
        if (c.code == 0) {
            EXPECT_EQ(response.GetFailureInfo(), c.failureInfo);
            EXPECT_TRUE(response.GetToken().IsEmpty());
        }
    }
    TimeStampResponse rejected;
    // Taken by position: entry 0 must stay the unaccepted policy and entry 5 the grant without a
    // token if the table is changed.
    rejected.Parse(Bytes(cases[0].der));
    EXPECT_EQ(rejected.GetDescription().rfind("2:PKIS_rejection, 15: PKIFI_unacceptedPolicy, Status: Rejected", 0), 0u)
        << rejected.GetDescription();
    TimeStampResponse granted;
    granted.Parse(Bytes(cases[5].der));
    EXPECT_EQ(granted.GetStatusText(), "");
    // The failure part is printed even for a grant, and 0 is its value when nothing was reported,
    // hence the name PKIFI_badAlg here.
    EXPECT_EQ(granted.GetDescription(), "0:PKIS_granted, 0: PKIFI_badAlg, ");
}

// OpenSSL's responder in the test process, with the test TSA's key and a
// genTime moved by an offset.
class LocalTsa : public TspClient {
public:
    // Seconds added to the current time; negative values put genTime in the past.
    long Offset = 0;
    // Number of decimal places of the seconds in genTime; 0 leaves the fraction out.
    int Precision = 0;
    bool WithCertificate = true;

    // Stands in for the transport: the request that TspClient has encoded is answered in the
    // process, with no HTTP involved. The responder context is built anew for each call, so
    // changes to the fields apply to the next request.
    void GetResponse(std::vector<unsigned char>& reply, const std::vector<unsigned char>& request) override
    {
        const std::string dir = QelTesting::TsaPkiDirectory();
        X509* cert = Load<X509>(dir + "/tsa.pem", [](FILE* f) { return PEM_read_X509(f, nullptr, nullptr, nullptr); });
        EVP_PKEY* key =
            Load<EVP_PKEY>(dir + "/tsa.key", [](FILE* f) { return PEM_read_PrivateKey(f, nullptr, nullptr, nullptr); });
        TS_RESP_CTX* ctx = TS_RESP_CTX_new();
        // The context takes its own references to certificate and key, so both are still released
        // at the end of this method.
        TS_RESP_CTX_set_signer_cert(ctx, cert);
        TS_RESP_CTX_set_signer_key(ctx, key);
        TS_RESP_CTX_set_signer_digest(ctx, EVP_sha256());
        ASN1_OBJECT* policy = OBJ_txt2obj("1.2.3.4.5.1", 1);
        TS_RESP_CTX_set_def_policy(ctx, policy);
        // The context keeps a duplicate of the policy, so this one can go at once.
        ASN1_OBJECT_free(policy);
        // Only SHA-256 imprints are accepted; the responder rejects a request with another hash.
        TS_RESP_CTX_add_md(ctx, EVP_sha256());
        // The responder frees the integer it is given, so each call has to return a new one. The
        // fixed 42 is what the tests see as "2A".
        TS_RESP_CTX_set_serial_cb(ctx, [](TS_RESP_CTX*, void*) {
            ASN1_INTEGER* serial = ASN1_INTEGER_new();
            ASN1_INTEGER_set(serial, 42);
            return serial;
        }, nullptr);
        // OpenSSL takes a plain function pointer here, so the lambda cannot capture and reaches
        // Offset through the data pointer. The fixed 123000 microseconds show as ".123" when three
        // digits are asked for.
        TS_RESP_CTX_set_time_cb(ctx, [](TS_RESP_CTX*, void* data, long* sec, long* usec) {
            *sec = static_cast<long>(std::time(nullptr)) + *static_cast<long*>(data);
            *usec = 123000;
            return 1;
        }, &Offset);
        TS_RESP_CTX_set_clock_precision_digits(ctx, static_cast<unsigned>(Precision));
        if (!WithCertificate)
            TS_RESP_CTX_add_flags(ctx, 0);
        BIO* in = BIO_new_mem_buf(request.data(), static_cast<int>(request.size()));
        TS_RESP* resp = TS_RESP_create_response(ctx, in);
        BIO_free(in);
        unsigned char* der = nullptr;
        // With a null pointer OpenSSL allocates the buffer itself and returns its length; it is
        // copied into the reply and then released with OPENSSL_free.
        const int n = i2d_TS_RESP(resp, &der);
        reply.assign(der, der + n);
        OPENSSL_free(der);
        TS_RESP_free(resp);
        TS_RESP_CTX_free(ctx);
        X509_free(cert);
        EVP_PKEY_free(key);
    }

private:
    // Returns null if the file cannot be opened. T has to be named by the caller, since it appears
    // only in the return type.
    template <typename T, typename R>
    static T* Load(const std::string& path, R reader)
    {
        FILE* f = std::fopen(path.c_str(), "r");
        T* object = f ? reader(f) : nullptr;
        if (f)
            std::fclose(f);
        return object;
    }
};

TEST(TimeStampToken, GenTimeWithinFiveMinutes)
{
    struct Case {
        long offset;
        int code;
    };
    // The limit is 300 seconds either way, and the values allow for a clock that ticks between
    // stamping and checking. A stamp 300 seconds ahead only comes closer, but one 300 behind could
    // be seen as 301, hence -299. On the refused side 301 ahead could shrink to 300, hence 400.
    for (const Case& c : {Case{0, 0}, Case{300, 0}, Case{-299, 0}, Case{-301, 111}, Case{400, 111}}) {
        SCOPED_TRACE(c.offset);
        LocalTsa tsa;
        tsa.m_eHashAlg = 3;
        tsa.Offset = c.offset;
        // The content is arbitrary; just the length has to fit SHA-256.
        std::vector<unsigned char> digest(32, 0x5A);
        TspTimeStamp stamp;
        EXPECT_EQ(CodeOf<TspException>([&] { tsa.TimeStamp(stamp, digest.data(), digest.size(), true); }), c.code);
    }
}

TEST(TimeStampToken, FractionalGenTimeKeepsItsText)
{
    LocalTsa tsa;
    tsa.m_eHashAlg = 3;
    tsa.Precision = 3;
    // Without a nonce in the request the token has none either, which the empty hex form below
    // confirms.
    tsa.UseNonce = false;
    std::vector<unsigned char> digest(32, 0x11);
    TspTimeStamp stamp;
    tsa.TimeStamp(stamp, digest.data(), digest.size(), true);
    EXPECT_NE(stamp.GetGenTimeString().find(".123Z"), std::string::npos) << stamp.GetGenTimeString();
    // The numeric time has whole seconds only, and two seconds are allowed for the time the test
    // itself takes.
    EXPECT_LE(std::llabs(stamp.GetGenTime() - static_cast<long long>(std::time(nullptr))), 2);
    EXPECT_EQ(stamp.GetNonceHex(), "");
    // The responder's serial number 42 in hex.
    EXPECT_EQ(stamp.GetSerialNumberHex(), "2A");
    EXPECT_EQ(stamp.GetVersion(), 1);

    // Copies and the token without attribute certificates.
    TspTimeStamp copy(stamp);
    EXPECT_EQ(copy.Export(false), stamp.Export(false));
    // The token holds no attribute certificates, so leaving them out changes nothing and both
    // exports are equal.
    EXPECT_EQ(copy.Export(true), stamp.Export(false));
    copy.Clear();
    // A cleared stamp can still be called: Export throws 107, and the certificate getter returns
    // null because no certificate is loaded.
    EXPECT_EQ(CodeOf<TspException>([&] { copy.Export(false); }), 107);
    EXPECT_EQ(copy.GetTsaCertificate(), nullptr);
}

TEST(TimeStampToken, DecodeFailures)
{
    TspTimeStamp stamp;
    // The wrapper checks for null itself and throws 107, while the token class below reports the
    // same argument as 102.
    EXPECT_EQ(CodeOf<TspException>([&] { stamp.Decode(nullptr, 0); }), 107);
    const unsigned char junk[] = {0x30, 0x03, 0x02, 0x01, 0x01};
    // These bytes get past the null check and are refused by the parser, which has its own code.
    EXPECT_EQ(CodeOf<TspException>([&] { stamp.Decode(junk, sizeof junk); }), 119);
    TimeStampToken token;
    EXPECT_EQ(CodeOf<TspException>([&] { token.Decode(nullptr, 0); }), 102);
    TimeStampRequest request;
    // Both checks need a decoded token and report its absence as 107 before they look at their
    // argument, even a null one.
    EXPECT_EQ(CodeOf<TspException>([&] { token.Verify(request); }), 107);
    EXPECT_EQ(CodeOf<TspException>([&] { token.VerifySignature(nullptr); }), 107);
    // A fresh request has neither hash algorithm nor imprint, so there is nothing to encode.
    EXPECT_EQ(CodeOf<TspException>([&] { request.Encode(); }), 102);
}

TEST(Base64Encode, LineModes)
{
    std::vector<unsigned char> data(58, 0xAB);
    std::string out;
    for (int mode : {0, 1, 2}) {
        // 57 bytes make 19 groups of three and so 76 characters, exactly one line. No mode adds a
        // break after a line that is merely full.
        EXPECT_EQ(QelHttpClientLib::Base64Encode(data.data(), 57, out, mode), 76u);
        EXPECT_EQ(out.find('\n'), std::string::npos);
    }
    QelHttpClientLib::Base64Encode(data.data(), 58, out, 0);
    // One byte more starts a new group of four characters, 80 in all, and mode 0 keeps them on one
    // line.
    EXPECT_EQ(out.size(), 80u);
    QelHttpClientLib::Base64Encode(data.data(), 58, out, 1);
    // With more than 76 characters the break follows the first full line: CR and LF in mode 1, LF
    // alone in mode 2.
    EXPECT_EQ(out.substr(76, 2), "\r\n");
    QelHttpClientLib::Base64Encode(data.data(), 58, out, 2);
    EXPECT_EQ(out.substr(76, 1), "\n");
    // A null pointer with a length and a valid pointer without one are both parameter errors.
    EXPECT_EQ(CodeOf<QelHttpClientLib::QelHttpClientException>(
                  [&] { QelHttpClientLib::Base64Encode(nullptr, 3, out, 0); }),
              102);
    EXPECT_EQ(CodeOf<QelHttpClientLib::QelHttpClientException>(
                  [&] { QelHttpClientLib::Base64Encode(data.data(), 0, out, 0); }),
              102);
}

} // namespace

namespace {

TEST(TspCertificate, FieldsOfTheViewCertificate)
{
    FILE* f = std::fopen((QelTesting::TsaPkiDirectory() + "/views.pem").c_str(), "r");
    ASSERT_NE(f, nullptr);
    X509* x = PEM_read_X509(f, nullptr, nullptr, nullptr);
    std::fclose(f);
    TspCertificate cert;
    cert.ImportX509(x);
    X509_free(x);
    // The order is that of the certificate and is not sorted: the time-stamping usage comes before
    // server authentication.
    EXPECT_EQ(cert.GetExtendedKeyUsages(), (std::vector<std::string>{"1.3.6.1.5.5.7.3.8", "1.3.6.1.5.5.7.3.1"}));
    // The flags add up to 0x80C8. The highest one lies beyond the first byte of the usage bits, so
    // reading a single byte would miss it.
    EXPECT_EQ(cert.GetKeyUsage(), 0xC0u | 0x08u | 0x8000u);
    EXPECT_EQ(cert.GetPolicies(), (std::vector<std::string>{"1.2.3.4.5.10", "1.2.3.4.5.11"}));
    EXPECT_EQ(cert.GetOcspAddress(), "http://ocsp.example/");
    // The subject holds "Qel - 12345"; the number is returned without its prefix, while the X.500
    // text below keeps it.
    EXPECT_EQ(cert.GetSubject().GetRegistrationNumber(), L"12345");
    EXPECT_EQ(cert.GetSubject().GetCommonName(), L"Views");
    EXPECT_EQ(cert.GetIssuer().GetCommonName(), L"Test Root");
    EXPECT_EQ(cert.GetSignatureHashName(), "sha256");
    EXPECT_EQ(cert.GetSubjectStringX500(0), L"C=CZ,O=Tarnel Test,serialNumber=Qel - 12345,CN=Views");
    EXPECT_EQ(cert.GetSubjectKeyId().size(), 20u);
    // X.509 counts versions from zero, so 2 means version 3.
    EXPECT_EQ(cert.GetVersion(), 2);
    EXPECT_EQ(cert.ExportPEM().rfind("-----BEGIN CERTIFICATE-----", 0), 0u);

    TspCertificate copy;
    // Assigned to an existing object on purpose, which exercises the assignment operator and not
    // the copy constructor.
    copy = cert;
    EXPECT_EQ(copy.Export(), cert.Export());
    EXPECT_EQ(copy.GetExtendedKeyUsages(), cert.GetExtendedKeyUsages());
    // After a reset the getters give empty results instead of throwing.
    copy.Reset();
    EXPECT_TRUE(copy.Export().empty());
    EXPECT_EQ(copy.GetSubjectStringX500(0), L"");
    EXPECT_EQ(CodeOf<TspException>([&] { copy.ImportX509(nullptr); }), 102);
}

TEST(TspCertificate, RegistrationNumberNeedsItsPrefix)
{
    X509_NAME* name = X509_NAME_new();
    // The text length of -1 takes the string up to its null, the position of -1 appends, and 0
    // starts a new name component.
    X509_NAME_add_entry_by_txt(name, "serialNumber", MBSTRING_ASC, reinterpret_cast<const unsigned char*>("12345"), -1,
                               -1, 0);
    X509_NAME_add_entry_by_txt(name, "CN", MBSTRING_ASC, reinterpret_cast<const unsigned char*>("first"), -1, -1, 0);
    X509_NAME_add_entry_by_txt(name, "CN", MBSTRING_ASC, reinterpret_cast<const unsigned char*>("second"), -1, -1, 0);
    const TspName view(name);
    // The serial number is there but lacks the prefix, so it does not count as a registration
    // number.
    EXPECT_EQ(view.GetRegistrationNumber(), L"");
    // With two common names the later one wins.
    EXPECT_EQ(view.GetCommonName(), L"second");
    // Released only after the last use of the view, so the test does not depend on whether the
    // view copies the name.
    X509_NAME_free(name);
    EXPECT_EQ(CodeOf<TspException>([] { TspName(nullptr); }), 102);
}

} // namespace

namespace {

// Reads in binary mode, so it serves PEM text and PKCS#12 data alike. A file that cannot be opened
// gives an empty string.
std::string PkiText(const std::string& name)
{
    std::string out;
    FILE* f = std::fopen((QelTesting::TsaPkiDirectory() + "/" + name).c_str(), "rb");
    char buffer[4096];
    size_t n;
    while (f && (n = std::fread(buffer, 1, sizeof buffer, f)) > 0)
        out.append(buffer, n);
    if (f)
        std::fclose(f);
    return out;
}

TEST(TspKey, ImportsByKeyType)
{
    struct Case {
        const char* name;
        // The class fixes the kind of key that may be imported, so each entry creates its own: an
        // RSA key given to TspKeyEC fails with 115.
        std::function<TspKey*()> make;
        std::function<void(TspKey&)> import;
        int code;
        int parts;
    };
    // The pointer below refers into this string, and so do the entries that use it, so it has to
    // outlive the loop.
    const std::string p12 = PkiText("views.p12");
    const auto* p12Data = reinterpret_cast<const unsigned char*>(p12.data());
    // The codes separate the causes: 132 for a password that does not fit, 131 for one with a
    // character outside ASCII, 130 for data that is not PKCS#12, and 102 for a null text.
    const std::vector<Case> cases = {
        {"EC key as EC", [] { return new TspKeyEC; }, [](auto& k) { k.ImportPem(PkiText("views.key").c_str(), nullptr); }, 0, 6},
        {"RSA key as RSA", [] { return new TspKeyRSA; }, [](auto& k) { k.ImportPem(PkiText("rsa.key").c_str(), nullptr); }, 0, 3},
        {"RSA key as EC", [] { return new TspKeyEC; }, [](auto& k) { k.ImportPem(PkiText("rsa.key").c_str(), nullptr); }, 115, 0},
        {"wrong password", [] { return new TspKeyEC; }, [](auto& k) { k.ImportPem(PkiText("views-enc.key").c_str(), L"x"); }, 132, 0},
        {"password not ASCII", [] { return new TspKeyEC; }, [](auto& k) { k.ImportPem(PkiText("views-enc.key").c_str(), L"\u017e"); }, 131, 0},
        {"PKCS#12", [] { return new TspKeyEC; }, [&](auto& k) { k.ImportPfx(p12Data, static_cast<long>(p12.size()), L"secret"); }, 0, 6},
        {"PKCS#12 wrong password", [] { return new TspKeyEC; }, [&](auto& k) { k.ImportPfx(p12Data, static_cast<long>(p12.size()), L"bad"); }, 132, 0},
        {"not PKCS#12", [] { return new TspKeyEC; }, [](auto& k) { k.ImportPfx(reinterpret_cast<const unsigned char*>("xy"), 2, nullptr); }, 130, 0},
        {"null text", [] { return new TspKeyRSA; }, [](auto& k) { k.ImportPem(nullptr, nullptr); }, 102, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::unique_ptr<TspKey> key(c.make());
        EXPECT_EQ(CodeOf<TspException>([&] { c.import(*key); }), c.code);
        // Checked after failures too: a refused import must leave the key without parts.
        EXPECT_EQ(key->GetKeyParts(), c.parts);
    }
    TspKeyEC ec;
    ec.ImportPem(PkiText("views.key").c_str(), nullptr);
    // The factory finds the class from the key itself and returns an object that the caller owns;
    // the copy reports the same 6 parts as the imported EC key.
    std::unique_ptr<TspKey> copy(TspKey::FromEvpPkey(ec.GetKey()));
    ASSERT_NE(copy, nullptr);
    EXPECT_EQ(copy->GetKeyParts(), 6);
}

} // namespace

#include <logcapture/LogCapture.h>
#include <tsp/TspLibrary.h>

namespace {

TEST(TspLibrary, StartLoggingAndStop)
{
    EXPECT_TRUE(QelTsp2Lib::Initialize(1));
    {
        // The inner block ends the capture before logging is set up again below.
        QelTesting::LogCapture capture(TspLogDomain());
        TspLogDomain().SetLogRootName(L"QelTsp2");
        TspTimeStamp stamp;
        EXPECT_EQ(CodeOf<TspException>([&] { stamp.Decode(nullptr, 0); }), 107);
        const auto lines = capture.LinesOf(L"QelTsp2.TspTimeStamp");
        // Fatal if it fails, because the lines are indexed next. The two are the debug line on
        // entry and the error line before the throw, in that order.
        ASSERT_EQ(lines.size(), 2u);
        EXPECT_EQ(lines[0].text, L"Decode(token size:0)");
        EXPECT_EQ(lines[1].text, L"Decode: Bad parameter - token is null");
    }
    EXPECT_TRUE(QelTsp2Lib::InitializeLogging(nullptr));
    EXPECT_TRUE(QelTsp2Lib::Finalize());
    // Initialised again after Finalize, so tests that run later in the same process find the
    // library ready.
    EXPECT_TRUE(QelTsp2Lib::Initialize(0));
}

} // namespace

namespace {

TEST(TimeStampToken, WithoutCertificates)
{
    LocalTsa tsa;
    TimeStampRequest request;
    request.HashAlg = 3;
    request.MessageImprint.assign(32, 0x22);
    // The responder then leaves its certificate out of the token, which is the state this test
    // needs.
    request.CertReq = false;
    std::vector<unsigned char> reply;
    // Calls the responder directly, because TimeStamp is not needed here: reply, token and checks
    // are taken one step at a time.
    tsa.GetResponse(reply, request.Encode());
    TimeStampResponse response;
    response.Parse(reply);
    EXPECT_EQ(response.GetStatus(), 0);
    TspTimeStamp stamp;
    // Decoding succeeds without a certificate; only the checks further down need one.
    stamp.Decode(response.GetToken().GetDer());
    EXPECT_EQ(stamp.GetTsaCertificate(), nullptr);
    EXPECT_EQ(CodeOf<TspException>([&] { response.GetToken().Verify(request); }), 120);
    // Without the signer's certificate the signature cannot be checked.
    EXPECT_EQ(CodeOf<TspException>([&] { response.GetToken().VerifySignature(nullptr); }), 122);
}

} // namespace
