// A user name, password, proxy name or URL with a line break of its own
// would put a header of the caller's choosing into the request (a Digest
// answer quotes the user name as it is): every client refuses such
// settings before anything is sent.
#include <http/CurlHttpClient.h>
#include <http/HttpClientException.h>
#include <http/WinHttpClient.h>
#include <http/WinINetHttpClient.h>

#include <testsupport/LoopbackListener.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <functional>
#include <memory>
#include <string>
#include <vector>

using namespace QelHttpClientLib;
using TestSupport::LoopbackListener;

namespace {

const char kDigestChallenge[] = "HTTP/1.1 401 Unauthorized\r\n"
                                "WWW-Authenticate: Digest realm=\"tsa\", nonce=\"5f2b1c\", qop=\"auth\"\r\n"
                                "Content-Length: 0\r\nConnection: close\r\n\r\n";

std::wstring WideAscii(const std::string& s) { return std::wstring(s.begin(), s.end()); }

std::vector<std::pair<const char*, std::function<std::unique_ptr<HttpClient>()>>> ClientKinds()
{
    return {{"libcurl", [] { return std::make_unique<CurlHttpClient>(); }},
            {"WinINet", [] { return std::make_unique<WinINetHttpClient>(); }},
            {"WinHTTP", [] { return std::make_unique<WinHttpClient>(); }}};
}

// One POST through `client` to the listener (or through it as the proxy);
// the client's error number, 0 when none.
int PostThrough(HttpClient& client, const std::wstring& url)
{
    client.QueryContentType = L"application/timestamp-query";
    std::vector<unsigned char> reply;
    try {
        client.Post(reply, url, {0x30, 0x00});
    } catch (const HttpClientException& e) {
        return e.GetErrorNumber();
    }
    return 0;
}

class CredentialLineBreaks : public ::testing::Test {
protected:
    void SetUp() override
    {
        unsetenv("http_proxy");
        unsetenv("https_proxy");
    }
};

TEST_F(CredentialLineBreaks, RefusedBeforeAnythingIsSent)
{
    const std::wstring injected = L"user\r\nX-Injected: evil";
    const struct {
        const char* name;
        std::function<void(HttpClient&, const std::wstring& server)> setUp;
        std::function<std::wstring(const std::wstring& server)> url;
    } cases[] = {
        {"user name", [&](HttpClient& h, auto&) { h.UserName = injected; h.Password = L"pass"; },
         [](auto& server) { return L"http://" + server + L"/tsa"; }},
        {"user name with LF only", [](HttpClient& h, auto&) { h.UserName = L"user\nX-Injected: evil"; },
         [](auto& server) { return L"http://" + server + L"/tsa"; }},
        {"password", [](HttpClient& h, auto&) { h.UserName = L"user"; h.Password = L"pass\rX-Injected: evil"; },
         [](auto& server) { return L"http://" + server + L"/tsa"; }},
        {"user name with NUL", [](HttpClient& h, auto&) { h.UserName = std::wstring(L"user\0evil", 9); },
         [](auto& server) { return L"http://" + server + L"/tsa"; }},
        {"URL's user part", [](HttpClient&, auto&) {},
         [](auto& server) { return L"http://user%0D%0AX-Injected:%20evil:pass@" + server + L"/tsa"; }},
        {"proxy user name",
         [&](HttpClient& h, auto& server) {
             h.UseProxy = true;
             h.ProxyAddress = L"http://" + server;
             h.ProxyUserName = injected;
         },
         [](auto&) { return std::wstring(L"http://tsa.invalid/tsa"); }},
        {"proxy password",
         [](HttpClient& h, auto& server) {
             h.UseProxy = true;
             h.ProxyAddress = L"http://" + server;
             h.ProxyUserName = L"user";
             h.ProxyPassword = L"pass\nX-Injected: evil";
         },
         [](auto&) { return std::wstring(L"http://tsa.invalid/tsa"); }},
        {"proxy address's user part",
         [](HttpClient& h, auto& server) {
             h.UseProxy = true;
             h.ProxyAddress = L"user%0aX-Injected:%20evil@" + server;
         },
         [](auto&) { return std::wstring(L"http://tsa.invalid/tsa"); }},
    };
    for (const auto& kind : ClientKinds()) {
        for (const auto& c : cases) {
            SCOPED_TRACE(std::string(kind.first) + ", " + c.name);
            LoopbackListener challenger(kDigestChallenge);
            const std::wstring server = WideAscii("127.0.0.1:" + std::to_string(challenger.Port()));
            auto client = kind.second();
            c.setUp(*client, server);
            EXPECT_EQ(PostThrough(*client, c.url(server)), 102);
            EXPECT_EQ(challenger.Connections(), 0);
            EXPECT_EQ(challenger.Received(), "");
        }
    }
}

// The same challenge with a plain user name is answered with Digest, so
// the listener above would have seen a refused name had it been sent.
TEST_F(CredentialLineBreaks, PlainNameIsAnsweredWithDigest)
{
    LoopbackListener challenger(kDigestChallenge);
    WinHttpClient client;
    client.UserName = L"user";
    client.Password = L"pass";
    EXPECT_EQ(PostThrough(client, WideAscii("http://127.0.0.1:" + std::to_string(challenger.Port()) + "/tsa")), 121);
    EXPECT_NE(challenger.Received().find("Authorization: Digest username=\"user\""), std::string::npos)
        << challenger.Received();
}

} // namespace
