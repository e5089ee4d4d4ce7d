// The libcurl client against local peers: openssl s_server -WWW for TLS and
// the test TSA server for plain HTTP, redirections and large bodies.
#include <http/CurlHttpClient.h>
#include <http/HttpClientException.h>

#include <logcapture/LogCapture.h>
#include <tsa/PeerProcess.h>

#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <memory>
#include <string>

using namespace QelHttpClientLib;
using QelTesting::PeerProcess;

namespace {

std::string Pki(const std::string& name)
{
    return QelTesting::TsaPkiDirectory() + "/" + name;
}

std::vector<unsigned char> ReadFile(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::vector<unsigned char>(std::istreambuf_iterator<char>(in), {});
}

X509Certificate Certificate(const std::string& name)
{
    const auto der = QelTesting::TsaCertificateDer(name);
    return X509Certificate(der.data(), static_cast<long>(der.size()));
}

std::wstring Wide(const std::string& s)
{
    return std::wstring(s.begin(), s.end());
}

int CodeOf(const std::function<void()>& call)
{
    try {
        call();
    } catch (const HttpClientException& e) {
        return e.GetErrorNumber();
    }
    return 0;
}

std::wstring HelloUrl(const PeerProcess& peer, const char* host = "localhost")
{
    return Wide("https://" + std::string(host) + ":" + std::to_string(peer.Port()) + "/hello.txt");
}

struct TlsCase {
    const char* name;
    const char* serverCert;
    bool requireClient;
    std::function<void(CurlHttpClient&, std::vector<X509Certificate>&, X509Certificate&)> setUp;
    int code;
};

TEST(CurlHttpClient, TlsServerAndClientAuthentication)
{
    const std::vector<TlsCase> cases = {
        {"own CA list", "server", false, [](auto&, auto& ca, auto&) { ca.push_back(Certificate("root.pem")); }, 0},
        {"default trust anchors", "server", false, [](auto&, auto&, auto&) {}, 105},
        {"foreign CA", "server", false, [](auto&, auto& ca, auto&) { ca.push_back(Certificate("foreign.pem")); }, 105},
        {"wrong host name", "other", false, [](auto&, auto& ca, auto&) { ca.push_back(Certificate("root.pem")); }, 105},
        {"pinned key matches", "server", false,
         [](auto& c, auto& ca, auto&) {
             ca.push_back(Certificate("root.pem"));
             c.SetPinnedPublicKeys({Certificate("server.pem")});
         },
         0},
        {"pinned key mismatch", "server", false,
         [](auto& c, auto& ca, auto&) {
             ca.push_back(Certificate("root.pem"));
             c.SetPinnedPublicKeys({Certificate("client.pem")});
         },
         105},
        {"pinning callback accepts", "server", false,
         [](auto& c, auto& ca, auto&) {
             ca.push_back(Certificate("root.pem"));
             c.SetCertificatePinningCallback(
                 [](const std::vector<unsigned char>& der, bool& accept, void*) {
                     accept = !der.empty();
                     return true;
                 },
                 nullptr);
         },
         0},
        {"pinning callback refuses", "server", false,
         [](auto& c, auto& ca, auto&) {
             ca.push_back(Certificate("root.pem"));
             c.SetCertificatePinningCallback(
                 [](const std::vector<unsigned char>&, bool& accept, void*) {
                     accept = false;
                     return true;
                 },
                 nullptr);
         },
         105},
        {"client certificate with key", "server", true,
         [](auto& c, auto& ca, auto& client) {
             ca.push_back(Certificate("root.pem"));
             client = Certificate("client.pem");
             HttpClientKey key;
             const auto pem = ReadFile(Pki("client.key"));
             key.ImportPem(std::string(pem.begin(), pem.end()).c_str(), nullptr);
             client.SetKey(key);
             c.ClientCertificate = &client;
         },
         0},
        {"no client certificate", "server", true, [](auto&, auto& ca, auto&) { ca.push_back(Certificate("root.pem")); },
         105},
    };
    for (const TlsCase& c : cases) {
        SCOPED_TRACE(c.name);
        auto server = QelTesting::StartTlsServer(c.serverCert, c.requireClient);
        CurlHttpClient client;
        std::vector<X509Certificate> ca;
        X509Certificate clientCert;
        c.setUp(client, ca, clientCert);
        client.CaCertificates = &ca;
        std::vector<unsigned char> reply;
        EXPECT_EQ(CodeOf([&] { client.Get(reply, HelloUrl(*server).c_str()); }), c.code);
        if (c.code == 0) {
            EXPECT_EQ(std::string(reply.begin(), reply.end()), "hello\n");
            EXPECT_EQ(client.HttpStatus, 200);
        }
    }
}

TEST(CurlHttpClient, ClientCertificateWithoutKeyFailsTlsOnly)
{
    QelTesting::LogCapture capture(HttpLogDomain());
    auto server = QelTesting::StartTlsServer("server", true);
    CurlHttpClient client;
    std::vector<X509Certificate> ca{Certificate("root.pem")};
    X509Certificate clientCert = Certificate("client.pem");
    client.CaCertificates = &ca;
    client.ClientCertificate = &clientCert;
    std::vector<unsigned char> reply;
    EXPECT_EQ(CodeOf([&] { client.Get(reply, HelloUrl(*server).c_str()); }), 105);
    bool logged = false;
    for (const auto& line : capture.LinesOf(L"CurlHttpClient"))
        logged = logged || line.text == L"InitSSLContext: Auth certificate private key is NULL.";
    EXPECT_TRUE(logged);

    PeerProcess plain({"python3", QelTesting::TsaServerScript(), QelTesting::TsaPkiDirectory()},
                      QelTesting::TsaPkiDirectory());
    EXPECT_EQ(CodeOf([&] { client.Get(reply, Wide("http://127.0.0.1:" + std::to_string(plain.Port()) + "/").c_str()); }),
              0);
}

class CurlPlainTest : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        const std::string dir = QelTesting::TsaPkiDirectory();
        s_plain.reset(new PeerProcess({"python3", QelTesting::TsaServerScript(), dir}, dir));
        s_tls.reset(new PeerProcess({"python3", QelTesting::TsaServerScript(), dir, "tls"}, dir));
    }
    static void TearDownTestSuite()
    {
        s_plain.reset();
        s_tls.reset();
    }
    static std::wstring Plain(const std::string& path, const std::string& userInfo = "")
    {
        return Wide("http://" + userInfo + "127.0.0.1:" + std::to_string(s_plain->Port()) + "/" + path);
    }
    static std::unique_ptr<PeerProcess> s_plain;
    static std::unique_ptr<PeerProcess> s_tls;
};

std::unique_ptr<PeerProcess> CurlPlainTest::s_plain;
std::unique_ptr<PeerProcess> CurlPlainTest::s_tls;

TEST_F(CurlPlainTest, RedirectionsAndStatuses)
{
    CurlHttpClient client;
    std::vector<unsigned char> reply;
    const std::string plainPort = std::to_string(s_plain->Port());
    // plain to plain is followed
    EXPECT_EQ(CodeOf([&] { client.Get(reply, Plain("redirect/" + plainPort).c_str()); }), 0);
    EXPECT_EQ(std::string(reply.begin(), reply.end()), "ok\n");
    // TLS to plain HTTP is refused
    std::vector<X509Certificate> ca{Certificate("root.pem")};
    client.CaCertificates = &ca;
    const std::wstring tls = Wide("https://localhost:" + std::to_string(s_tls->Port()) + "/redirect/" + plainPort);
    EXPECT_EQ(CodeOf([&] { client.Get(reply, tls.c_str()); }), 105);
    EXPECT_EQ(CodeOf([&] { client.Get(reply, Plain("304").c_str()); }), 122);
    EXPECT_EQ(client.HttpStatus, 304);
    EXPECT_EQ(CodeOf([&] { client.Get(reply, Plain("big").c_str()); }), 105);
    EXPECT_EQ(CodeOf([&] { client.Put(reply, Plain("x"), {1}); }), 150);
}

TEST_F(CurlPlainTest, BadSettingsFailBeforeAnyConnection)
{
    CurlHttpClient client;
    std::vector<unsigned char> reply;
    const unsigned char body[] = {1, 2};
    EXPECT_EQ(CodeOf([&] { client.Get(reply, L""); }), 102);
    EXPECT_EQ(CodeOf([&] { client.Post(reply, Plain("tsa").c_str(), body, sizeof body); }), 102); // no content type
    client.QueryContentType = L"application/timestamp-query";
    EXPECT_EQ(CodeOf([&] { client.Post(reply, Plain("tsa").c_str(), nullptr, 0); }), 102);
    EXPECT_EQ(CodeOf([&] { client.Post(reply, Plain("tsa"), {}); }), 102);
    client.UseProxy = true;
    EXPECT_EQ(CodeOf([&] { client.Get(reply, Plain("").c_str()); }), 102);
    EXPECT_EQ(client.HttpStatus, 0);
}

TEST_F(CurlPlainTest, LogsCarryNoCredentialsAndCutBodies)
{
    QelTesting::LogCapture capture(HttpLogDomain());
    CurlHttpClient client;
    client.QueryContentType = L"application/timestamp-query";
    client.UserName = L"user";
    client.Password = L"topsecret";
    std::vector<unsigned char> reply;
    const unsigned char body[] = {0x30, 0x00};
    EXPECT_EQ(CodeOf([&] { client.Post(reply, Plain("503", "user:urlsecret@").c_str(), body, sizeof body); }), 120);
    EXPECT_EQ(reply.size(), 2000u);
    bool bodyLogged = false;
    for (const auto& line : capture.Lines()) {
        EXPECT_EQ(line.text.find(L"secret"), std::wstring::npos) << std::string(line.text.begin(), line.text.end());
        EXPECT_EQ(line.text.find(L"Authorization"), std::wstring::npos);
        if (line.text.rfind(L"HTTP body: ", 0) == 0) {
            bodyLogged = true;
            EXPECT_EQ(line.text.size(), 11u + 1024u);
        }
    }
    EXPECT_TRUE(bodyLogged);
}

TEST_F(CurlPlainTest, SlowServersEndByTheClientsOwnBounds)
{
    const struct {
        const char* name;
        long timeout;
        long lowSpeedLimit;
        long lowSpeedTime;
    } rows[] = {
        // One byte a second keeps above one byte a second, not within the deadline.
        {"deadline", 2, 1, CurlHttpClient::kDefaultTimeout},
        {"low speed", CurlHttpClient::kDefaultTimeout, 100, 2},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        CurlHttpClient client;
        client.TotalTimeout = row.timeout;
        client.LowSpeedLimit = row.lowSpeedLimit;
        client.LowSpeedTime = row.lowSpeedTime;
        std::vector<unsigned char> reply;
        // The server gives up after 30 bytes: a client without its bound
        // gets a whole reply, late.
        EXPECT_EQ(CodeOf([&] { client.Get(reply, Plain("trickle/30").c_str()); }), 123);
    }
}

TEST_F(CurlPlainTest, ReplyBoundIsTheClientsSetting)
{
    for (size_t bound : {size_t{1000}, CurlHttpClient::kMaxReplyBytes + 1}) {
        SCOPED_TRACE(bound);
        CurlHttpClient client;
        client.MaxReplyBytes = bound;
        std::vector<unsigned char> reply;
        EXPECT_EQ(CodeOf([&] { client.Get(reply, Plain("big").c_str()); }), bound > 1000 ? 0 : 105);
        EXPECT_EQ(reply.size(), bound > 1000 ? bound : 0u);
    }
}

TEST_F(CurlPlainTest, ErrorBodiesAreLoggedOnOneLine)
{
    QelTesting::LogCapture capture(HttpLogDomain());
    CurlHttpClient client;
    std::vector<unsigned char> reply;
    EXPECT_EQ(CodeOf([&] { client.Get(reply, Plain("forged").c_str()); }), 122);
    bool found = false;
    for (const auto& line : capture.Lines()) {
        if (line.text.rfind(L"HTTP body: ", 0) != 0)
            continue;
        found = true;
        EXPECT_EQ(line.text, L"HTTP body: refused\\r\\n2031-01-01 00:00:00 FORGED line\\x1B[2J\\x00end");
    }
    EXPECT_TRUE(found);
}

TEST_F(CurlPlainTest, ProxyAnswersAbsoluteUris)
{
    // Every form of the proxy address reaches the proxy; none is logged
    // with its credentials, nor is a proxy libcurl refuses (its error text
    // quotes the address).
    const std::string port = std::to_string(s_plain->Port());
    const struct {
        std::string address;
        bool reached;
    } rows[] = {
        {"http://127.0.0.1:" + port, true},
        {"http://user:proxysecret@127.0.0.1:" + port, true},
        {"user:proxysecret@127.0.0.1:" + port, true},
        {"127.0.0.1:" + port, true},
        {"socks9://user:proxysecret@127.0.0.1:" + port, false},
        {"http://user:proxysecret@127.0.0.1:99999", false},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.address);
        QelTesting::LogCapture capture(HttpLogDomain());
        CurlHttpClient client;
        client.UseProxy = true;
        client.ProxyAddress = Wide(row.address);
        std::vector<unsigned char> reply;
        // The host below is never resolved: the proxy answers for it.
        const int code = CodeOf([&] { client.Get(reply, L"http://tsa.invalid/anything"); });
        EXPECT_EQ(code == 0, row.reached) << code;
        if (row.reached) {
            EXPECT_EQ(std::string(reply.begin(), reply.end()), "ok\n");
        }
        bool proxyLogged = false;
        bool failureLogged = false;
        for (const auto& line : capture.Lines()) {
            EXPECT_EQ(line.text.find(L"secret"), std::wstring::npos) << std::string(line.text.begin(), line.text.end());
            if (line.text.find(L"Proxy URL: ") == 0) {
                proxyLogged = true;
                EXPECT_NE(line.text.find(Wide("127.0.0.1:")), std::wstring::npos);
            }
            failureLogged = failureLogged || line.text.find(L"HTTP request failed") == 0;
        }
        EXPECT_TRUE(proxyLogged);
        EXPECT_EQ(failureLogged, !row.reached);
    }
}

TEST(HttpClient, ResetKeepsTheClientCertificateObject)
{
    CurlHttpClient client;
    X509Certificate cert = Certificate("client.pem");
    client.ClientCertificate = &cert;
    client.SetPinnedPublicKeys({Certificate("server.pem")});
    client.UserName = L"u";
    client.TotalTimeout = 9;
    client.LowSpeedTime = 0;
    client.LowSpeedLimit = 0;
    client.MaxReplyBytes = 1;
    client.Reset();
    EXPECT_EQ(client.ClientCertificate, nullptr);
    EXPECT_TRUE(client.GetPinnedPublicKeys().empty());
    EXPECT_EQ(client.UserName, L"");
    EXPECT_EQ(client.ConnectTimeout, 5);
    // Every exchange has a deadline, a low-speed limit and a body bound.
    const CurlHttpClient fresh;
    for (const CurlHttpClient* c : {static_cast<const CurlHttpClient*>(&client), &fresh}) {
        EXPECT_EQ(c->TotalTimeout, 180);
        EXPECT_EQ(c->LowSpeedTime, 180);
        EXPECT_EQ(c->LowSpeedLimit, 1);
        EXPECT_EQ(c->MaxReplyBytes, size_t{64} << 20);
    }
    EXPECT_NE(cert.GetX509(), nullptr);
    bool accept = true;
    EXPECT_TRUE(client.CheckCertificate({1}, accept));
    EXPECT_FALSE(accept);
}

} // namespace
