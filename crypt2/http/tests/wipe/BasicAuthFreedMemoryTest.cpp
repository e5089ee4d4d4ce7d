// Basic-authentication and proxy credentials leave no copy in memory given
// back by the libcurl client: a program of its own, whose global operator
// delete searches every block given back for them first.
#include <http/Base64Encode.h>
#include <http/CurlHttpClient.h>
#include <http/HttpClientException.h>
#include <tsa/PeerProcess.h>
#include "testsupport/FreedMemoryWatch.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace QelHttpClientLib;
using QelTesting::PeerProcess;
using TestSupport::FreedMemoryWatch;

namespace {

// One GET goes through a local proxy with both sets of credentials; the count of leftovers is
// taken right after it and judged once the watch has ended.
TEST(BasicAuthFreedMemory, CredentialsLeaveNoCopyBehind)
{
    const std::string dir = QelTesting::TsaPkiDirectory();
    PeerProcess tsa({"python3", QelTesting::TsaServerScript(), dir}, dir);
    // The reserved .invalid domain does not resolve, so the request can succeed only through the
    // proxy set below.
    const std::string url = "http://tsa.invalid/auth";
    const std::wstring wideUrl(url.begin(), url.end());
    // At 41 characters it exceeds the usual small-string buffer, so string copies land on the
    // heap, where operator delete sees them.
    const std::string password = "a rather long password of the TSA account";
    const std::string proxyPassword = "a rather long password of the proxy account";
    std::string encoded;
    // Encoded together with the user name: "user:" is 5 bytes, so the password starts inside a
    // base64 group and its text differs from that of the password alone.
    const std::string credentials = "user:" + password;
    Base64Encode(reinterpret_cast<const unsigned char*>(credentials.data()), credentials.size(), encoded, 0);
    const std::vector<std::vector<uint8_t>> forms = {
        FreedMemoryWatch::Bytes(password), FreedMemoryWatch::Bytes(std::wstring(password.begin(), password.end())),
        FreedMemoryWatch::Bytes(encoded), FreedMemoryWatch::Bytes(proxyPassword),
        FreedMemoryWatch::Bytes(std::wstring(proxyPassword.begin(), proxyPassword.end()))};
    std::vector<unsigned char> reply;
    CurlHttpClient client;
    client.UserName = L"user";
    client.Password = std::wstring(password.begin(), password.end());
    client.UseProxy = true;
    client.ProxyAddress = L"http://127.0.0.1:" + std::to_wstring(tsa.Port());
    client.ProxyUserName = L"proxy";
    client.ProxyPassword = std::wstring(proxyPassword.begin(), proxyPassword.end());
    int code = -1;
    int leftBehind = -1;
    {
        FreedMemoryWatch watch(forms);
        try {
            client.Get(reply, wideUrl.c_str());
            code = 0;
        } catch (const HttpClientException& e) {
            code = e.GetErrorNumber();
        }
        // Read while the client and the test's own strings still live, so their later release
        // cannot add to the count.
        leftBehind = watch.LeftBehind();
    }
    // Without a completed request, a count of zero would prove little.
    EXPECT_EQ(code, 0) << "the proxy answers for any address";
    EXPECT_EQ(leftBehind, 0);
}

} // namespace
