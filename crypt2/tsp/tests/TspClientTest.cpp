// The time-stamp client against the local TSA server over libcurl.
#include <tsp/TimeStampRequest.h>
#include <tsp/TimeStampResponse.h>
#include <tsp/TspClient.h>
#include <tsp/TspException.h>
#include <tsp/TspLibrary.h>

#include <http/CurlHttpClient.h>
#include <http/HttpClientException.h>
#include <logcapture/LogCapture.h>
#include <tsa/PeerProcess.h>
#include <tsa/TsaSignerCases.h>

#include <gtest/gtest.h>

#include <openssl/evp.h>
#include <openssl/pem.h>

#include <array>
#include <cstdio>
#include <fstream>
#include <functional>
#include <memory>
#include <string>

using namespace QelTsp2Lib;
using QelHttpClientLib::CurlHttpClient;
using QelHttpClientLib::HttpClientException;
using QelTesting::PeerProcess;

namespace {

// 32 bytes is the full SHA-256 length, so the vector is sized beforehand and the length reported
// in n is not needed.
std::vector<unsigned char> Sha256(const std::string& text)
{
    std::vector<unsigned char> digest(32);
    unsigned int n = 0;
    EVP_Digest(text.data(), text.size(), digest.data(), &n, EVP_sha256(), nullptr);
    return digest;
}

// Puts the exit status in front of the output as a first line, "OK" or "FAIL", so that one string
// carries both and a failed expectation can print it whole. A pipe that cannot be opened counts as
// -1 and gives "FAIL". Standard error is merged in, which keeps the tool's own messages.
std::string RunCommand(const std::string& command)
{
    std::string out;
    FILE* p = popen((command + " 2>&1").c_str(), "r");
    char buffer[4096];
    size_t n;
    while (p && (n = fread(buffer, 1, sizeof buffer, p)) > 0)
        out.append(buffer, n);
    const int rc = p ? pclose(p) : -1;
    return (rc == 0 ? "OK\n" : "FAIL\n") + out;
}

std::string WriteFile(const std::string& name, const std::vector<unsigned char>& bytes)
{
    const std::string path = std::string(::testing::TempDir()) + name;
    // The stream is a temporary that closes at the end of this statement, so the bytes are on file
    // before the path goes to another process.
    std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()), bytes.size());
    return path;
}

std::string Hex(const std::vector<unsigned char>& bytes)
{
    std::string out;
    // Two hex digits and the terminating null.
    char two[3];
    for (unsigned char b : bytes) {
        std::snprintf(two, sizeof two, "%02x", b);
        out += two;
    }
    return out;
}

// The server process is shared by the whole suite, while the HTTP client and the time-stamp client
// are new for each test, so settings made in one test do not reach the next.
class TspClientTest : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        Initialize(1);
        s_tsa.reset(new PeerProcess({"python3", QelTesting::TsaServerScript(), QelTesting::TsaPkiDirectory()},
                                    QelTesting::TsaPkiDirectory()));
    }
    // Ends the server with the suite instead of leaving it to the destruction of static objects at
    // exit.
    static void TearDownTestSuite() { s_tsa.reset(); }

    // The path selects how the server behaves, for example "503" or "nonce". Widening char by char
    // is enough because the address is plain ASCII.
    std::wstring Url(const std::string& variant) const
    {
        const std::string url = "http://127.0.0.1:" + std::to_string(s_tsa->Port()) + "/" + variant;
        return std::wstring(url.begin(), url.end());
    }

    // Sets up a client that succeeds as it stands; tests then change single settings. The client
    // only points to m_http, which is declared before it and therefore destroyed after it.
    void SetUp() override
    {
        m_client.m_pClient = &m_http;
        m_client.m_wszTsaAddress = Url("tsa");
        m_client.m_eHashAlg = 3;
    }

    static std::unique_ptr<PeerProcess> s_tsa;
    CurlHttpClient m_http;
    TspClientHttp m_client;
};

std::unique_ptr<PeerProcess> TspClientTest::s_tsa;

// Takes a stamp through the client and has the openssl command judge the exported token, so the
// result does not rest on the library's own checks alone.
TEST_F(TspClientTest, TimeStampOfSha256IsVerifiedByOpenssl)
{
    const auto digest = Sha256("document");
    TspTimeStamp stamp;
    m_client.TimeStamp(stamp, digest.data(), digest.size(), true);

    // Eight nonce bytes make 16 digits. The hex form drops leading zero bytes, so a nonce that
    // began with 00 would print as 14 digits or fewer; the next check covers the same rule.
    EXPECT_EQ(stamp.GetNonceHex().size(), 16u);
    EXPECT_NE(stamp.GetNonceHex().substr(0, 2), "00");
    EXPECT_EQ(stamp.GetMessageImprint().first, 3);
    EXPECT_EQ(stamp.GetMessageImprint().second, digest);
    ASSERT_NE(stamp.GetTsaCertificate(), nullptr);
    EXPECT_EQ(stamp.GetTsaCertificate()->GetSubject().GetCommonName(), L"Test TSA");

    const std::string pki = QelTesting::TsaPkiDirectory();
    const std::string token = WriteFile("token.der", stamp.Export(false));
    const std::string verified = RunCommand("openssl ts -verify -digest " + Hex(digest) + " -token_in -in " + token +
                                     " -CAfile " + pki + "/root.pem -untrusted " + pki + "/tsa.pem");
    // Searching backwards from position 0 can match only at the start, so this tests that the
    // output begins with the OK line.
    EXPECT_EQ(verified.rfind("OK\n", 0), 0u) << verified;

    const std::string text = RunCommand("openssl ts -reply -token_in -in " + token + " -token_out -text");
    EXPECT_NE(text.find("Policy OID: " + stamp.GetPolicyOid()), std::string::npos) << text;
    EXPECT_EQ(stamp.GetPolicyOid(), "1.2.3.4.5.1");
    // GetSerialNumberHex gives upper-case digits in whole bytes without a prefix, so "0x" is added
    // to match the tool's text.
    EXPECT_NE(text.find("Serial number: 0x" + stamp.GetSerialNumberHex()), std::string::npos) << text;
    EXPECT_NE(text.find("Nonce: 0x" + stamp.GetNonceHex()), std::string::npos) << text;
}

TEST_F(TspClientTest, RequestImprintAlgorithmHasNoParameters)
{
    TimeStampRequest request;
    request.HashAlg = 3;
    request.MessageImprint = Sha256("x");
    // Must come before Encode, which otherwise has no generated nonce to put into the request.
    request.GenerateNonce();
    EXPECT_EQ(request.NonceLength, 8u);
    EXPECT_NE(request.Nonce[0], 0);
    const std::string parsed = RunCommand("openssl asn1parse -inform DER -in " + WriteFile("req.der", request.Encode()));
    EXPECT_NE(parsed.find("sha256"), std::string::npos) << parsed;
    // An algorithm identifier with explicit empty parameters would show up as a NULL element in
    // the parsed request.
    EXPECT_EQ(parsed.find("NULL"), std::string::npos) << parsed;
    // DER leaves out a field that equals its default, and certReq defaults to false, so a BOOLEAN
    // appears only because the request asks for the certificate without being told to.
    EXPECT_NE(parsed.find("BOOLEAN"), std::string::npos) << parsed; // certReq
}

// The policy is a setting of the time-stamp client and the credentials belong to the HTTP client;
// both have to take effect in the same exchange.
TEST_F(TspClientTest, PolicyAndAuthenticationAreHonoured)
{
    const auto digest = Sha256("policy");
    m_client.PolicyId = "1.2.3.4.5.2";
    m_client.m_wszTsaAddress = Url("auth");
    m_http.UserName = L"user";
    m_http.Password = L"pass";
    TspTimeStamp stamp;
    m_client.TimeStamp(stamp, digest.data(), digest.size(), true);
    EXPECT_EQ(stamp.GetPolicyOid(), "1.2.3.4.5.2");
}

// One way to make a working setup fail, with the exception type and the number it must produce.
// The type is part of the expectation because the two exception classes number their errors
// separately.
struct Failure {
    const char* name;
    std::function<void(TspClientHttp&, CurlHttpClient&, std::vector<unsigned char>&)> setUp;
    // Needed beside the code: 120 is an HTTP failure for the 503 reply here, while a TspException
    // can carry 120 as well.
    bool http; // HttpClientException, else TspException
    int code;
};

TEST_F(TspClientTest, FailuresCarryTheirCodes)
{
    // Each entry changes only what its name says. The shortened digest, for example, has 20 bytes
    // while the algorithm stays at 3, which needs 32, and so ends in 138. The closed-port entry
    // relies on nothing listening on local port 1.
    const std::vector<Failure> cases = {
        {"401", [&](auto& c, auto&, auto&) { c.m_wszTsaAddress = Url("401"); }, true, 121},
        {"wrong password", [&](auto& c, auto& h, auto&) { c.m_wszTsaAddress = Url("auth"); h.UserName = L"user"; h.Password = L"x"; }, true, 121},
        {"503", [&](auto& c, auto&, auto&) { c.m_wszTsaAddress = Url("503"); }, true, 120},
        {"text/plain", [&](auto& c, auto&, auto&) { c.m_wszTsaAddress = Url("text"); }, true, 114},
        {"charset parameter", [&](auto& c, auto&, auto&) { c.m_wszTsaAddress = Url("charset"); }, true, 114},
        {"silent server", [&](auto& c, auto& h, auto&) { c.m_wszTsaAddress = Url("silent"); h.TotalTimeout = 1; }, true, 123},
        {"unaccepted policy", [&](auto& c, auto&, auto&) { c.PolicyId = "1.2.3.9.9"; }, false, 118},
        {"wrong imprint", [&](auto& c, auto&, auto&) { c.m_wszTsaAddress = Url("imprint"); }, false, 108},
        {"wrong nonce", [&](auto& c, auto&, auto&) { c.m_wszTsaAddress = Url("nonce"); }, false, 109},
        {"other policy", [&](auto& c, auto&, auto&) { c.m_wszTsaAddress = Url("policy"); c.PolicyId = "1.2.3.4.5.2"; }, false, 110},
        {"SHA-1 digest with SHA-256", [&](auto&, auto&, auto& d) { d.resize(20); }, false, 138},
        {"no hash algorithm", [&](auto& c, auto&, auto&) { c.m_eHashAlg = 0; }, false, 102},
        {"empty address", [&](auto& c, auto&, auto&) { c.m_wszTsaAddress.clear(); }, false, 102},
        {"no HTTP client", [&](auto& c, auto&, auto&) { c.m_pClient = nullptr; }, false, 102},
        {"closed port", [&](auto& c, auto&, auto&) { c.m_wszTsaAddress = L"http://127.0.0.1:1/tsa"; }, true, 105},
    };
    for (const Failure& f : cases) {
        SCOPED_TRACE(f.name);
        // Both clients are built anew for each entry, so a cleared address or a short timeout does
        // not carry over.
        CurlHttpClient http;
        TspClientHttp client;
        client.m_pClient = &http;
        client.m_wszTsaAddress = Url("tsa");
        client.m_eHashAlg = 3;
        auto digest = Sha256(f.name);
        // Runs after the defaults are in place, so the entry's change overrides them.
        f.setUp(client, http, digest);
        TspTimeStamp stamp;
        try {
            // The size is read here, after setUp, so a digest resized by the entry is passed with
            // its new length.
            client.TimeStamp(stamp, digest.data(), digest.size(), true);
            // A non-fatal failure, so the remaining entries still run.
            ADD_FAILURE() << "no exception";
        } catch (const HttpClientException& e) {
            EXPECT_TRUE(f.http);
            EXPECT_EQ(e.GetErrorNumber(), f.code);
        } catch (const TspException& e) {
            EXPECT_FALSE(f.http);
            EXPECT_EQ(e.GetErrorNumber(), f.code);
        }
    }
}

TEST_F(TspClientTest, RejectionIsLoggedWithItsDescription)
{
    // Capturing starts before the request, since the line looked for is written while TimeStamp
    // handles the reply.
    QelTesting::LogCapture capture(TspLogDomain());
    // The root name is the first part of the logger names, which is why the lines are fetched as
    // "QelTsp2.TspClient" below.
    TspLogDomain().SetLogRootName(L"QelTsp2");
    TspClientHttp client;
    client.m_pClient = &m_http;
    client.m_wszTsaAddress = Url("tsa");
    client.m_eHashAlg = 3;
    client.PolicyId = "1.2.3.9.9";
    const auto digest = Sha256("rejected");
    TspTimeStamp stamp;
    try {
        client.TimeStamp(stamp, digest.data(), digest.size(), false);
        FAIL() << "no exception";
    } catch (const TspException& e) {
        EXPECT_EQ(e.GetErrorNumber(), 118);
    }
    bool found = false;
    // Only the start of the line is compared, up to the status and failure names; what follows
    // them is left open. One matching line among those captured is enough.
    for (const auto& line : capture.LinesOf(L"QelTsp2.TspClient"))
        found = found || line.text.rfind(L"ResponseStatus: invalid (2:PKIS_rejection, 15: PKIFI_unacceptedPolicy, ", 0) == 0;
    EXPECT_TRUE(found);
}

// The libcurl client that counts the requests given to it.
class CountingHttpClient : public CurlHttpClient {
public:
    using CurlHttpClient::Get;
    using CurlHttpClient::Post;
    using CurlHttpClient::Put;
    // Overriding one overload hides the base class's others of the same name, and the
    // using-declarations above keep them callable. The count goes up before the call is forwarded,
    // so a request that throws is counted too.
    void Post(Bytes& reply, const wchar_t* url, const unsigned char* data, size_t size) override
    {
        ++requests;
        CurlHttpClient::Post(reply, url, data, size);
    }
    void Put(Bytes& reply, const wchar_t* url, const unsigned char* data, size_t size) override
    {
        ++requests;
        CurlHttpClient::Put(reply, url, data, size);
    }
    void Get(Bytes& reply, const wchar_t* url) override
    {
        ++requests;
        CurlHttpClient::Get(reply, url);
    }
    int requests = 0;
};

TEST_F(TspClientTest, EmptyAddressFailsBeforeAnyConnection)
{
    CountingHttpClient http;
    // Replaces the fixture's HTTP client with the counting one for both halves of the test.
    m_client.m_pClient = &http;
    m_client.m_wszTsaAddress.clear();
    const auto digest = Sha256("x");
    TspTimeStamp stamp;
    try {
        m_client.TimeStamp(stamp, digest.data(), digest.size(), false);
        FAIL();
    } catch (const TspException& e) {
        EXPECT_EQ(e.GetErrorNumber(), 102);
        // Code 102 is shared by several bad settings; the message tells which one was refused.
        EXPECT_EQ(e.GetErrorMessage(), L"m_wszTsaAddress is empty");
    }
    EXPECT_EQ(http.requests, 0) << "no request reached the HTTP client";
    // The status is still zero, as no reply was received that could have set it.
    EXPECT_EQ(http.HttpStatus, 0);

    // The same client with an address: the request is counted.
    m_client.m_wszTsaAddress = Url("tsa");
    m_client.TimeStamp(stamp, digest.data(), digest.size(), false);
    // Proves that the counter works, so the zero above means something, and that one time stamp
    // costs exactly one request.
    EXPECT_EQ(http.requests, 1);
}

TEST_F(TspClientTest, SignatureCheckWithCaCertificates)
{
    const auto digest = Sha256("chain");
    // Reads one PEM certificate from the test PKI. The X509 is freed right after the import, so
    // the returned TspCertificate has to stand without the caller's reference.
    auto load = [](const std::string& name) {
        FILE* f = std::fopen((QelTesting::TsaPkiDirectory() + "/" + name).c_str(), "r");
        X509* x = PEM_read_X509(f, nullptr, nullptr, nullptr);
        std::fclose(f);
        TspCertificate cert;
        cert.ImportX509(x);
        X509_free(x);
        return cert;
    };
    std::vector<TspCertificate> root{load("root.pem")};
    // The client takes a pointer to the vector, so the vector has to stay alive during the calls
    // that use it.
    m_client.CaCertificates = &root;
    TspTimeStamp stamp;
    EXPECT_NO_THROW(m_client.TimeStamp(stamp, digest.data(), digest.size(), true));
    std::vector<TspCertificate> foreign{load("foreign.pem")};
    // Same server and digest as before, but an authority that did not issue the TSA's certificate:
    // the only change is the trust, and the result goes from success to 122.
    m_client.CaCertificates = &foreign;
    try {
        m_client.TimeStamp(stamp, digest.data(), digest.size(), true);
        FAIL();
    } catch (const TspException& e) {
        EXPECT_EQ(e.GetErrorNumber(), 122);
    }
}

// The signature check takes a token only from a certificate for time
// stamping alone that the token names, with or without the CA certificates,
// and with them only when the further certificates it names are of the path
// they verify, as `openssl ts -verify` does.
TEST_F(TspClientTest, SignatureCheckTakesOnlyATimeStampingCertificateTheTokenNames)
{
    const auto digest = Sha256("signer");
    FILE* f = std::fopen((QelTesting::TsaPkiDirectory() + "/root.pem").c_str(), "r");
    ASSERT_NE(f, nullptr);
    X509* x = PEM_read_X509(f, nullptr, nullptr, nullptr);
    std::fclose(f);
    // The certificate is imported in place into a vector of one, the form in which CaCertificates
    // expects its authorities.
    std::vector<TspCertificate> root(1);
    root[0].ImportX509(x);
    X509_free(x);
    for (const QelTesting::TsaSignerCase& c : QelTesting::TsaSignerCases()) {
        const bool sound = c.verdict == QelTesting::TsaSignerVerdict::Sound;
        // Every signer is tried without and with the root. The cast gives both list elements the
        // same type, without which the loop could not deduce one from a bare nullptr.
        for (std::vector<TspCertificate>* authorities : {static_cast<std::vector<TspCertificate>*>(nullptr), &root}) {
            // Without the CA certificates no path is verified, and none is
            // there for the further certificates a token names.
            const bool taken = sound || (!authorities && c.verdict == QelTesting::TsaSignerVerdict::OtherPathCertificate);
            m_client.m_wszTsaAddress = Url(c.path);
            m_client.CaCertificates = authorities;
            TspTimeStamp stamp;
            // Zero stands for "no exception", so acceptance and refusal can be compared in one
            // expectation.
            int code = 0;
            try {
                m_client.TimeStamp(stamp, digest.data(), digest.size(), true);
            } catch (const TspException& e) {
                code = e.GetErrorNumber();
            }
            // A token with a certificate of another path, for example, expects 0 without
            // authorities and 122 with the root; a sound one expects 0 both times.
            EXPECT_EQ(code, taken ? 0 : 122) << c.name << (authorities ? " with the root" : "");
        }
        // Checks the case table itself: a token fetched straight from the server, past the client,
        // must get the same verdict from OpenSSL, 0 for a sound signer and 1 for the others.
        const std::vector<unsigned char> served = QelTesting::FetchTimeStampToken(s_tsa->Port(), c.path, digest);
        EXPECT_EQ(QelTesting::OpensslVerifyToken(served, digest), sound ? 0 : 1) << c.name;
    }
}

} // namespace

namespace {

TEST_F(TspClientTest, ThroughAProxy)
{
    const auto digest = Sha256("proxied");
    m_http.UseProxy = true;
    // The test server plays the proxy too; the empty variant leaves just its host and port with a
    // slash.
    m_http.ProxyAddress = Url("");
    m_http.ProxyUserName = L"proxyuser";
    m_http.ProxyPassword = L"proxypass";
    // The TSA's host is never resolved: the proxy answers for it.
    m_client.m_wszTsaAddress = L"http://tsa.invalid/tsa";
    TspTimeStamp stamp;
    m_client.TimeStamp(stamp, digest.data(), digest.size(), true);
    // The imprint shows that the reply belongs to this request and did not merely arrive through
    // the proxy.
    EXPECT_EQ(stamp.GetMessageImprint().second, digest);
    // An error status passed on by the proxy must give the same code, 120, as one received
    // directly.
    m_client.m_wszTsaAddress = L"http://tsa.invalid/503";
    try {
        m_client.TimeStamp(stamp, digest.data(), digest.size(), true);
        FAIL();
    } catch (const HttpClientException& e) {
        EXPECT_EQ(e.GetErrorNumber(), 120);
    }
}

} // namespace
