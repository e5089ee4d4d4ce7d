// What a request of ours may reach: http and https only, also after a
// redirection, so that a URL from a page or a certificate cannot make
// libcurl speak another protocol to a local service; and header text with
// a line break of its own is refused.
#include "platform/CrlFetch.h"
#include "platform/CurlHandles.h"
#include "platform/LastError.h"
#include "platform/WinError.h"
#include "platform/WinHttp.h"
#include "platform/WinInet.h"

#include <testsupport/LoopbackListener.h>

#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <fstream>
#include <string>
#include <unistd.h>
#include <vector>

using namespace qelwin;
using TestSupport::LoopbackListener;

namespace {

// Performs a GET of `url` on a handle of ours that follows redirections;
// what the write callback got.
std::string Fetch(const std::string& url, CURLcode& result)
{
    CurlEasy handle = NewCurlEasy();
    EXPECT_TRUE(handle);
    std::vector<unsigned char> body;
    CurlBoundedSink sink{&body, 1 << 20};
    curl_easy_setopt(handle.get(), CURLOPT_URL, url.c_str());
    curl_easy_setopt(handle.get(), CURLOPT_FOLLOWLOCATION, 1L);
    curl_easy_setopt(handle.get(), CURLOPT_TIMEOUT, 5L);
    curl_easy_setopt(handle.get(), CURLOPT_WRITEFUNCTION, CurlWriteBounded);
    curl_easy_setopt(handle.get(), CURLOPT_WRITEDATA, &sink);
    result = curl_easy_perform(handle.get());
    return std::string(body.begin(), body.end());
}

std::string Local(int port) { return "127.0.0.1:" + std::to_string(port); }

TEST(CurlSchemes, OnlyHttpAndHttpsReachAnything)
{
    LoopbackListener service;
    const std::string file = "/tmp/qel-scheme-" + std::to_string(getpid());
    std::ofstream(file) << "the file's secret";
    const std::string injected = "/_SET%20key%20injected%0D%0AQUIT%0D%0A";
    const struct {
        std::string url;
    } cases[] = {
        {"gopher://" + Local(service.Port()) + injected},
        {"dict://" + Local(service.Port()) + "/d:injected"},
        {"telnet://" + Local(service.Port())},
        {"ftp://" + Local(service.Port()) + "/file"},
        {"file://" + file},
    };
    for (const auto& c : cases) {
        CURLcode result = CURLE_OK;
        EXPECT_EQ(Fetch(c.url, result), "") << c.url;
        EXPECT_EQ(result, CURLE_UNSUPPORTED_PROTOCOL) << c.url;
    }
    std::remove(file.c_str());
    EXPECT_EQ(service.Connections(), 0);
    EXPECT_EQ(service.Received(), "");
}

TEST(CurlSchemes, RedirectionsStayOnHttp)
{
    LoopbackListener service;
    const std::string file = "/tmp/qel-scheme-" + std::to_string(getpid());
    std::ofstream(file) << "the file's secret";
    // libcurl itself refuses some schemes on a redirection, not ftp.
    for (const std::string& target : {"gopher://" + Local(service.Port()) + "/_SET%20key%20injected%0D%0A",
                                      "ftp://" + Local(service.Port()) + "/file", "file://" + file}) {
        LoopbackListener web(TestSupport::RedirectReply(target));
        CURLcode result = CURLE_OK;
        EXPECT_EQ(Fetch("http://" + Local(web.Port()) + "/page", result), "") << target;
        EXPECT_EQ(result, CURLE_UNSUPPORTED_PROTOCOL) << target;
        EXPECT_EQ(web.Connections(), 1) << target;
        // The revocation fetch follows redirections too.
        X509_CRL* crl =
            FetchCrl("http://" + Local(web.Port()) + "/crl", std::chrono::steady_clock::now() + std::chrono::seconds(5));
        EXPECT_EQ(crl, nullptr);
        X509_CRL_free(crl);
    }
    std::remove(file.c_str());
    EXPECT_EQ(service.Connections(), 0);
    EXPECT_EQ(service.Received(), "");
}

TEST(CurlSchemes, HeaderTextHoldsNoLineBreak)
{
    const struct {
        std::string text;
        bool allowed;
    } cases[] = {
        {"Cookie: a=1; b=2", true},
        {"", true},
        {"Cookie: a=1\r\nX-Injected: evil", false},
        {"Cookie: a=1\nX-Injected: evil", false},
        {"Cookie: a=1\rX-Injected: evil", false},
        {std::string("Cookie: a=1\0X-Injected: evil", 28), false},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(IsHeaderText(c.text), c.allowed) << c.text;
        CurlHeaderList list;
        EXPECT_EQ(CurlAppend(list, c.text), c.allowed) << c.text;
        EXPECT_EQ(list != nullptr, c.allowed) << c.text;
    }
}

// A URL's user part is percent-decoded into the authentication header: an
// encoded break there counts as a raw one; after the host it stays encoded.
TEST(CurlSchemes, HeaderUrlHoldsNoBreakBeforeItsPath)
{
    const struct {
        std::wstring url;
        bool allowed;
    } cases[] = {
        {L"http://user:pass@127.0.0.1:8080/a%0D%0Ab?c=%00", true},
        {L"proxy.example:3128", true},
        {L"http://user%0D%0AX-Injected:%20evil@127.0.0.1/", false},
        {L"http://user:pass%0a@127.0.0.1/", false},
        {L"http://user%00@127.0.0.1/", false},
        {L"user%0d@proxy.example:3128", false},
        {L"http://127.0.0.1/\r\nX-Injected: evil", false},
        {std::wstring(L"http://127.0.0.1/\0x", 19), false},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(IsHeaderUrl(c.url), c.allowed) << std::string(c.url.begin(), c.url.end());
        EXPECT_EQ(IsHeaderUrl(std::string(c.url.begin(), c.url.end())), c.allowed);
    }
}

// The stand-ins' setters of what becomes a request line or a header refuse
// a line break with ERROR_INVALID_PARAMETER, and nothing is sent.
TEST(CurlSchemes, WinHttpSettersRefuseLineBreaks)
{
    LoopbackListener web("HTTP/1.1 401 Unauthorized\r\nWWW-Authenticate: Digest realm=\"r\", nonce=\"n\"\r\n"
                         "Content-Length: 0\r\nConnection: close\r\n\r\n");
    const std::wstring injected = L"user\r\nX-Injected: evil";
    const auto refused = [](bool done) {
        EXPECT_FALSE(done);
        EXPECT_EQ(GetLastError(), static_cast<uint32_t>(ERROR_INVALID_PARAMETER));
    };
    refused(WinHttpOpen(L"test", WINHTTP_ACCESS_TYPE_NAMED_PROXY, L"127.0.0.1:1\r\nX-Injected: evil") != nullptr);
    refused(InternetOpen(L"test", INTERNET_OPEN_TYPE_PROXY, L"user%0d%0a@127.0.0.1:1") != nullptr);
    HINTERNET session = WinHttpOpen(L"test", WINHTTP_ACCESS_TYPE_NO_PROXY, L"");
    WinHttpSetTimeouts(session, 5000, 5000, 5000, 5000);
    const std::wstring host = L"127.0.0.1";
    const auto port = static_cast<INTERNET_PORT>(web.Port());
    refused(WinHttpConnect(session, L"user%0D%0AX-Injected:%20evil@" + host, port) != nullptr);
    refused(InternetConnect(session, host + L"\r\nX-Injected: evil", port) != nullptr);
    HINTERNET connection = WinHttpConnect(session, host, port);
    ASSERT_NE(connection, nullptr);
    refused(WinHttpOpenRequest(connection, L"GET", L"/ HTTP/1.1\r\nX-Injected: evil\r\n", 0) != nullptr);
    refused(WinHttpOpenRequest(connection, L"GET\n", L"/", 0) != nullptr);
    refused(InternetSetCredentials(connection, false, injected, L"pass"));
    refused(InternetSetCredentials(connection, true, L"user", L"pass\n"));
    HINTERNET request = WinHttpOpenRequest(connection, L"GET", L"/", 0);
    ASSERT_NE(request, nullptr);
    refused(WinHttpSetCredentials(request, WINHTTP_AUTH_TARGET_SERVER, WINHTTP_AUTH_SCHEME_DIGEST, injected, L"p"));
    refused(WinHttpSetCredentials(request, WINHTTP_AUTH_TARGET_PROXY, WINHTTP_AUTH_SCHEME_DIGEST, L"user",
                                  std::wstring(L"p\0q", 3)));
    EXPECT_EQ(web.Connections(), 0);
    WinHttpCloseHandle(request);
    WinHttpCloseHandle(connection);
    WinHttpCloseHandle(session);
}

// WinHTTP takes several header lines ended by CR LF in one call; a line
// holding another break is refused, and then none of the call's lines is
// sent.
TEST(CurlSchemes, WinHttpHeaderLines)
{
    LoopbackListener web("HTTP/1.1 200 OK\r\nContent-Length: 2\r\nConnection: close\r\n\r\nok");
    HINTERNET session = WinHttpOpen(L"test", WINHTTP_ACCESS_TYPE_NO_PROXY, L"");
    WinHttpSetTimeouts(session, 5000, 5000, 5000, 5000);
    HINTERNET connection = WinHttpConnect(session, L"127.0.0.1", static_cast<INTERNET_PORT>(web.Port()));
    HINTERNET request = WinHttpOpenRequest(connection, L"GET", L"/", 0);
    ASSERT_NE(request, nullptr);
    EXPECT_TRUE(WinHttpAddRequestHeaders(request, L"X-One: 1\r\nX-Two: 2\r\n", WINHTTP_ADDREQ_FLAG_ADD));
    for (const std::wstring& bad : {std::wstring(L"X-Three: 3\nX-Injected: evil\r\n"),
                                    std::wstring(L"X-Three: 3\rX-Injected: evil"),
                                    std::wstring(L"X-Three: 3\0X-Injected: evil", 27)}) {
        EXPECT_FALSE(WinHttpAddRequestHeaders(request, bad, WINHTTP_ADDREQ_FLAG_ADD));
        EXPECT_EQ(GetLastError(), static_cast<uint32_t>(ERROR_INVALID_PARAMETER));
    }
    ASSERT_TRUE(WinHttpSendRequest(request, nullptr, 0, 0, 0));
    ASSERT_TRUE(WinHttpReceiveResponse(request));
    const std::string sent = web.Received();
    EXPECT_NE(sent.find("\r\nX-One: 1\r\nX-Two: 2\r\n"), std::string::npos) << sent;
    EXPECT_EQ(sent.find("X-Three"), std::string::npos) << sent;
    EXPECT_EQ(sent.find("X-Injected"), std::string::npos) << sent;
    WinHttpCloseHandle(request);
    WinHttpCloseHandle(connection);
    WinHttpCloseHandle(session);
}

} // namespace
