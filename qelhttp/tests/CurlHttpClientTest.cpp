// The libcurl client against loopback peers: the test HTTP(S) server and
// `openssl s_server -Verify 1` for client certificates.
#include <qelhttp/CurlHttpClient.h>
#include <qelhttp/HttpException.h>

#include <logcapture/LogCapture.h>
#include <tsa/PeerProcess.h>

#include "ProxyRegistry.h"

#include <gtest/gtest.h>

#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdlib>
#include <functional>
#include <memory>
#include <string>

using namespace QelHttp;
using QelTesting::PeerProcess;

namespace {

QelCrypt2Lib::LogDomain& Domain()
{
    static QelCrypt2Lib::LogDomain domain;
    return domain;
}

std::string Pki(const std::string& name)
{
    return QelTesting::TsaPkiDirectory() + "/" + name;
}

std::unique_ptr<PeerProcess> StartPeer(bool tls)
{
    std::vector<std::string> argv = {"python3", QEL_TEST_DIR "/http_peer.py"};
    if (tls)
        argv.insert(argv.end(), {"--tls", Pki("server.pem"), Pki("server.key")});
    return std::make_unique<PeerProcess>(argv, QelTesting::TsaPkiDirectory());
}

std::wstring Url(const PeerProcess& peer, const std::string& path, const char* scheme = "http",
                 const char* host = "127.0.0.1")
{
    const std::string url = std::string(scheme) + "://" + host + ":" + std::to_string(peer.Port()) + path;
    return std::wstring(url.begin(), url.end());
}

std::string Text(const std::vector<unsigned char>& bytes)
{
    return std::string(bytes.begin(), bytes.end());
}

int CodeOf(const std::function<void()>& call)
{
    try {
        call();
    } catch (const HttpException& e) {
        return e.Code;
    }
    return 0;
}

bool Logged(const std::wstring& needle)
{
    for (const auto& line : QelTesting::LogCapture::Lines())
        if (line.text.find(needle) != std::wstring::npos)
            return true;
    return false;
}

class CurlHttpClientTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() { s_peer = StartPeer(false).release(); }
    static void TearDownTestSuite()
    {
        delete s_peer;
        s_peer = nullptr;
    }
    static PeerProcess* s_peer;
    ProxyRegistry registry; // no proxy configured unless a test says so
    QelTesting::LogCapture capture{Domain()};
};
PeerProcess* CurlHttpClientTest::s_peer = nullptr;

} // namespace

TEST_F(CurlHttpClientTest, StatusTable)
{
    const struct {
        const char* path;
        int code;
        int32_t lastStatus;
    } rows[] = {
        {"/status/200", 0, 200}, {"/status/204", 0, 204}, {"/status/301", 122, 301}, {"/status/302", 122, 302},
        {"/status/401", 121, 401}, {"/status/503", 120, 503}, {"/status/404", 122, 404},
    };
    for (const auto& row : rows) {
        QelTesting::LogCapture::Lines().clear();
        CurlHttpClient client(Domain());
        HttpResponse response;
        EXPECT_EQ(CodeOf([&] { response = client.Get(Url(*s_peer, row.path)); }), row.code) << row.path;
        EXPECT_EQ(client.LastStatus, row.lastStatus) << row.path;
        if (row.code == 0) {
            EXPECT_EQ(response.StatusCode, row.lastStatus);
        }
        const std::wstring body = L"body " + std::to_wstring(row.lastStatus);
        // The body of a 401 reply is never logged, the others' are.
        EXPECT_EQ(Logged(body), row.code != 0 && row.code != 121) << row.path;
    }
}

TEST_F(CurlHttpClientTest, TransferFailures)
{
    CurlHttpClient client(Domain());
    client.Timeout = 1;
    EXPECT_EQ(CodeOf([&] { client.Get(Url(*s_peer, "/slow/4")); }), 123);
    EXPECT_EQ(client.LastStatus, 0);

    // A port nobody listens on.
    const int s = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    ASSERT_EQ(bind(s, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
    getsockname(s, reinterpret_cast<sockaddr*>(&address), &length);
    close(s);
    const std::string closed = "http://127.0.0.1:" + std::to_string(ntohs(address.sin_port)) + "/";
    EXPECT_EQ(CodeOf([&] { client.Get(std::wstring(closed.begin(), closed.end())); }), 105);
    EXPECT_TRUE(Logged(L"HTTP request failed. Result code=7."));

    // Another protocol is never spoken: libcurl refuses it before any
    // transfer (CURLE_UNSUPPORTED_PROTOCOL).
    EXPECT_EQ(CodeOf([&] { client.Get(L"file://" QEL_TEST_DIR "/http_peer.py"); }), 105);
    EXPECT_TRUE(Logged(L"HTTP request failed. Result code=1."));
}

TEST_F(CurlHttpClientTest, RequestsThatNeverGoOut)
{
    // Each of these would fail with 105 against the closed port if it were sent.
    const std::wstring url = L"http://127.0.0.1:1/";
    const std::vector<unsigned char> content = {'x'};
    const struct {
        const char* name;
        std::function<void(CurlHttpClient&)> call;
        int code;
    } rows[] = {
        {"empty url", [](CurlHttpClient& c) { c.Get(std::wstring()); }, 102},
        {"null url", [](CurlHttpClient& c) { c.Get(static_cast<const wchar_t*>(nullptr)); }, 102},
        {"post null data", [&](CurlHttpClient& c) { c.ContentType = L"a/b"; c.Post(url.c_str(), nullptr, 1); }, 102},
        {"post count 0", [&](CurlHttpClient& c) { c.ContentType = L"a/b"; c.Post(url.c_str(), content.data(), 0); },
         102},
        {"post empty content", [&](CurlHttpClient& c) { c.ContentType = L"a/b"; c.Post(url, {}); }, 102},
        {"post without type", [&](CurlHttpClient& c) { c.Post(url, content); }, 102},
        {"proxy with address", [&](CurlHttpClient& c) { c.UseProxy = true; c.ProxyServer = L"p:1"; c.Get(url); }, 139},
        {"proxy without address", [&](CurlHttpClient& c) { c.UseProxy = true; c.Get(url); }, 102},
        {"cookie with CR LF", [&](CurlHttpClient& c) { c.Cookie = L"a=1\r\nX-Injected: evil"; c.Get(url); }, 102},
        {"cookie with LF", [&](CurlHttpClient& c) { c.Cookie = L"a=1\nX-Injected: evil"; c.Get(url); }, 102},
        {"type with CR", [&](CurlHttpClient& c) { c.ContentType = L"a/b\rX-Injected: evil"; c.Post(url, content); },
         102},
        {"type with NUL", [&](CurlHttpClient& c) { c.ContentType = std::wstring(L"a/b\0X", 5); c.Post(url, content); },
         102},
    };
    for (const auto& row : rows) {
        CurlHttpClient client(Domain());
        EXPECT_EQ(CodeOf([&] { row.call(client); }), row.code) << row.name;
    }
}

TEST_F(CurlHttpClientTest, ExpectedContentType)
{
    const struct {
        const wchar_t* expected;
        const char* path;
        int code;
    } rows[] = {
        {L"text/plain", "/type/plain", 0},     {L"text/plain", "/type/charset", 114},
        {L"text/plain", "/type/none", 114},     {L"", "/type/none", 0},
        {L"text/plain; charset=utf-8", "/type/charset", 0},
    };
    for (const auto& row : rows) {
        CurlHttpClient client(Domain());
        client.ExpectedContentType = row.expected;
        EXPECT_EQ(CodeOf([&] { client.Get(Url(*s_peer, row.path)); }), row.code) << row.path;
    }
}

TEST_F(CurlHttpClientTest, ReplyFieldsInAnyCase)
{
    CurlHttpClient client(Domain());
    const HttpResponse response = client.Get(Url(*s_peer, "/fields"));
    EXPECT_EQ(response.ContentType, L"application/zip");
    EXPECT_EQ(response.TransferEncoding, L"base64");
    const std::map<std::wstring, std::wstring> disposition = {{L"FILENAME", L"a.zip"}, {L"SIZE", L"10"}};
    EXPECT_EQ(response.ContentDisposition, disposition);
    EXPECT_EQ(Text(response.Body), "fields");
    EXPECT_EQ(Text(response.Header).rfind("HTTP/1.1 200", 0), 0u);
}

TEST_F(CurlHttpClientTest, RequestHeadersAndSecretsKeptOutOfTheLog)
{
    CurlHttpClient client(Domain());
    client.ContentType = L"application/x-test";
    client.Cookie = L"session=c00k1e";
    client.UserName = L"user";
    client.Password = L"p\u00e1ss";
    const std::vector<unsigned char> content = {'d', 'a', 't', 'a'};
    const std::string echo = Text(client.Post(Url(*s_peer, "/echo"), content).Body);
    EXPECT_NE(echo.find("Content-Type: application/x-test\n"), std::string::npos) << echo;
    EXPECT_NE(echo.find("Cookie: session=c00k1e\n"), std::string::npos) << echo;
    // base64("user:p\xc3\xa1ss")
    EXPECT_NE(echo.find("Authorization: Basic dXNlcjpww6Fzcw==\n"), std::string::npos) << echo;
    EXPECT_EQ(echo.substr(echo.size() - 5), "\ndata");
    EXPECT_FALSE(Logged(L"dXNlcjpww6Fzcw=="));
    EXPECT_FALSE(Logged(L"c00k1e"));
    EXPECT_TRUE(Logged(L"Adding header: 'Content-Type: application/x-test'"));

    client.Reset();
    client.UserName = L"only";
    const std::string second = Text(client.Get(Url(*s_peer, "/echo")).Body);
    EXPECT_NE(second.find("Authorization: Basic b25seTo=\n"), std::string::npos) << second; // "only:"
    EXPECT_EQ(second.find("Cookie"), std::string::npos);
}

TEST_F(CurlHttpClientTest, ProxyComesFromTheUsersConfigurationOnly)
{
    const std::string peer = "127.0.0.1:" + std::to_string(s_peer->Port());
    // The environment is never read.
    setenv("http_proxy", ("http://" + peer).c_str(), 1);
    setenv("HTTP_PROXY", ("http://" + peer).c_str(), 1);
    CurlHttpClient client(Domain());
    EXPECT_EQ(CodeOf([&] { client.Get(L"http://proxied.invalid/x"); }), 105);

    registry.Set(true, peer, "");
    EXPECT_EQ(Text(client.Get(L"http://proxied.invalid/x").Body), "via proxy http://proxied.invalid/x");
    EXPECT_TRUE(Logged(L"Setting proxy to " + std::wstring(peer.begin(), peer.end())));

    registry.Set(true, peer, "*.invalid");
    EXPECT_EQ(CodeOf([&] { client.Get(L"http://proxied.invalid/x"); }), 105);
    unsetenv("http_proxy");
    unsetenv("HTTP_PROXY");
}

TEST_F(CurlHttpClientTest, CredentialsInAddressesStayOutOfTheLog)
{
    const std::string peer = "127.0.0.1:" + std::to_string(s_peer->Port());
    // Every form a proxy setting can take, with credentials in each entry.
    for (const std::string& proxy :
         {"pu:s3cret@" + peer, "http://pu:s3cret@" + peer, "http=pu:s3cret@" + peer + ";https=qu:s3cret@" + peer,
          "http=http://pu:s3cret@" + peer + ";https=https://qu:s3cret@" + peer,
          "https=qu:s3cret@" + peer + ";http=pu:s3cret@" + peer}) {
        SCOPED_TRACE(proxy);
        QelTesting::LogCapture::Lines().clear();
        registry.Set(true, proxy, "");
        CurlHttpClient client(Domain());
        EXPECT_EQ(Text(client.Get(L"http://u:s3cret@proxied.invalid/x").Body), "via proxy http://proxied.invalid/x");
        EXPECT_TRUE(Logged(L"Setting proxy to "));
        EXPECT_TRUE(Logged(std::wstring(peer.begin(), peer.end())));
        EXPECT_TRUE(Logged(L"URL: http://proxied.invalid/x"));
        EXPECT_FALSE(Logged(L"s3cret"));
    }
    // A list without an entry for the URL's scheme: logged entry by entry.
    QelTesting::LogCapture::Lines().clear();
    registry.Set(true, "ftp=http://pu:s3cret@" + peer + ";socks=http://qu:s3cret@" + peer, "");
    CurlHttpClient client(Domain());
    EXPECT_NE(CodeOf([&] { client.Get(L"http://proxied.invalid/x"); }), 0);
    const std::wstring widePeer(peer.begin(), peer.end());
    EXPECT_TRUE(Logged(L"system proxy includes ftp=http://" + widePeer + L";socks=http://" + widePeer));
    EXPECT_FALSE(Logged(L"s3cret"));
}

TEST(CurlHttpClientTls, ServerAndClientCertificates)
{
    ProxyRegistry registry;
    const auto peer = StartPeer(true);
    const std::vector<HttpCertificate> root = {HttpCertificate::FromPemFiles(Pki("root.pem"))};
    const std::vector<HttpCertificate> foreign = {HttpCertificate::FromPemFiles(Pki("foreign.pem"))};
    const HttpCertificate client = HttpCertificate::FromPemFiles(Pki("client.pem"), Pki("client.key"));
    const HttpCertificate keyless = HttpCertificate::FromPemFiles(Pki("client.pem"));
    const auto strict = QelTesting::StartTlsServer("server", true);
    const struct {
        const char* name;
        const PeerProcess& server;
        const char* path;
        const char* host;
        const std::vector<HttpCertificate>* anchors;
        const HttpCertificate* clientCertificate;
        int code;
    } rows[] = {
        {"test root", *peer, "/status/200", "localhost", &root, nullptr, 0},
        {"system roots only", *peer, "/status/200", "localhost", nullptr, nullptr, 105},
        {"foreign root", *peer, "/status/200", "localhost", &foreign, nullptr, 105},
        {"host not in certificate", *peer, "/status/200", "127.0.0.2", &root, nullptr, 105},
        {"client certificate", *strict, "/hello.txt", "localhost", &root, &client, 0},
        {"no client certificate", *strict, "/hello.txt", "localhost", &root, nullptr, 105},
        {"client certificate without key", *strict, "/hello.txt", "localhost", &root, &keyless, 105},
    };
    for (const auto& row : rows) {
        CurlHttpClient http(Domain());
        http.CACertificates = row.anchors;
        http.ClientCertificate = row.clientCertificate;
        EXPECT_EQ(CodeOf([&] { http.Get(Url(row.server, row.path, "https", row.host)); }), row.code) << row.name;
    }
}

// Every exchange is bounded: by an overall deadline and a low-speed limit of
// 180 s unless a client sets its own, and by its body bound while it reads.
class BoundedExchangeTest : public CurlHttpClientTest {
protected:
    static void SetUpTestSuite()
    {
        CurlHttpClientTest::SetUpTestSuite();
        const std::string dir = QelTesting::TsaPkiDirectory();
        s_server = new PeerProcess({"python3", QelTesting::TsaServerScript(), dir}, dir);
    }
    static void TearDownTestSuite()
    {
        delete s_server;
        s_server = nullptr;
        CurlHttpClientTest::TearDownTestSuite();
    }
    static PeerProcess* s_server;
};
PeerProcess* BoundedExchangeTest::s_server = nullptr;

TEST_F(BoundedExchangeTest, DefaultsBoundEveryExchange)
{
    const auto expectDefaults = [](const CurlHttpClient& client) {
        EXPECT_EQ(client.Timeout, 180);
        EXPECT_EQ(client.LowSpeedTime, 180);
        EXPECT_EQ(client.LowSpeedLimit, 1);
        EXPECT_EQ(client.MaxBodyBytes, size_t{64} << 20);
    };
    CurlHttpClient client(Domain());
    expectDefaults(client);
    client.Timeout = 0;
    client.LowSpeedTime = 0;
    client.LowSpeedLimit = 0;
    client.MaxBodyBytes = 1;
    client.Reset();
    expectDefaults(client);
}

TEST_F(BoundedExchangeTest, SlowServersEndByTheClientsOwnBounds)
{
    const struct {
        const char* name;
        int32_t timeout;
        int32_t lowSpeedLimit;
        int32_t lowSpeedTime;
    } rows[] = {
        // One byte a second keeps above one byte a second, not within the deadline.
        {"deadline", 2, 1, CurlHttpClient::kDefaultTimeout},
        {"low speed", CurlHttpClient::kDefaultTimeout, 100, 2},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        CurlHttpClient client(Domain());
        client.Timeout = row.timeout;
        client.LowSpeedLimit = row.lowSpeedLimit;
        client.LowSpeedTime = row.lowSpeedTime;
        // The server gives up after 30 bytes: a client without its bound
        // gets a whole reply, late.
        EXPECT_EQ(CodeOf([&] { client.Get(Url(*s_server, "/trickle/30")); }), 123);
        EXPECT_EQ(client.LastStatus, 0);
    }
}

TEST_F(BoundedExchangeTest, BodiesPastTheBoundFailWhileRead)
{
    const struct {
        size_t bound;
        int code;
    } rows[] = {
        {CurlHttpClient::kDefaultMaxBodyBytes, 105}, // the server's body is one byte longer
        {CurlHttpClient::kDefaultMaxBodyBytes + 1, 0},
        {1000, 105},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.bound);
        QelTesting::LogCapture::Lines().clear();
        CurlHttpClient client(Domain());
        client.MaxBodyBytes = row.bound;
        HttpResponse response;
        EXPECT_EQ(CodeOf([&] { response = client.Get(Url(*s_server, "/big")); }), row.code);
        EXPECT_EQ(response.Body.size(), row.code == 0 ? CurlHttpClient::kDefaultMaxBodyBytes + 1 : 0);
        EXPECT_EQ(Logged(L"reply body too large"), row.code != 0);
    }
}

TEST_F(BoundedExchangeTest, ErrorBodiesAreLoggedOnOneLine)
{
    CurlHttpClient client(Domain());
    EXPECT_EQ(CodeOf([&] { client.Get(Url(*s_server, "/forged")); }), 122);
    bool found = false;
    for (const auto& line : QelTesting::LogCapture::Lines()) {
        if (line.text.rfind(L"HTTP body: ", 0) != 0)
            continue;
        found = true;
        EXPECT_EQ(line.text, L"HTTP body: refused\\r\\n2031-01-01 00:00:00 FORGED line\\x1B[2J\\x00end");
    }
    EXPECT_TRUE(found);
}
