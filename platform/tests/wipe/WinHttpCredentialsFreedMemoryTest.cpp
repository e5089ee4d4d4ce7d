// Server and proxy passwords given to the WinHTTP stand-in leave no copy in
// memory given back, libcurl's own copies included: a program of its own,
// whose release functions search every block given back first.
#include <gtest/gtest.h>

#include "platform/WinHttp.h"
#include "testsupport/FreedMemoryWatch.h"
#include "tsa/PeerProcess.h"

#include "WinHttpExchange.h"

#include <openssl/evp.h>

#include <string>
#include <vector>

using namespace qelwin;
using TestSupport::FreedMemoryWatch;

namespace {

std::string Base64(const std::string& text)
{
    std::vector<unsigned char> out(4 * ((text.size() + 2) / 3) + 1);
    const int n = EVP_EncodeBlock(out.data(), reinterpret_cast<const unsigned char*>(text.data()),
                                  static_cast<int>(text.size()));
    return std::string(out.begin(), out.begin() + n);
}

std::vector<std::vector<uint8_t>> Forms(const std::string& user, const std::string& password)
{
    return {FreedMemoryWatch::Bytes(password), FreedMemoryWatch::Bytes(std::wstring(password.begin(), password.end())),
            FreedMemoryWatch::Bytes(Base64(user + ":" + password))};
}

TEST(WinHttpCredentialsFreedMemory, PasswordsLeaveNoCopyBehind)
{
    const std::string dir = QelTesting::TsaPkiDirectory();
    QelTesting::PeerProcess proxy({"python3", QelTesting::TsaServerScript(), dir}, dir);
    const std::string password = "a rather long password of the service account";
    const std::string proxyPassword = "a rather long password of the proxy account";
    std::vector<std::vector<uint8_t>> forms = Forms("user", password);
    for (auto& form : Forms("proxy", proxyPassword))
        forms.push_back(std::move(form));
    const std::wstring widePassword(password.begin(), password.end());
    const std::wstring wideProxyPassword(proxyPassword.begin(), proxyPassword.end());
    const std::wstring proxyAddress = L"http://127.0.0.1:" + std::to_wstring(proxy.Port());

    DWORD status = 0;
    std::string body;
    int leftBehind = -1;
    {
        FreedMemoryWatch watch(forms);
        HINTERNET session = WinHttpOpen(L"test", WINHTTP_ACCESS_TYPE_NAMED_PROXY, proxyAddress);
        WinHttpSetTimeouts(session, 10000, 10000, 10000, 10000);
        // The host is never resolved: the proxy answers for it.
        HINTERNET connection = WinHttpConnect(session, L"tsa.invalid", 80);
        HINTERNET request = WinHttpOpenRequest(connection, L"GET", L"/", 0);
        ASSERT_NE(request, nullptr);
        EXPECT_TRUE(WinHttpSetCredentials(request, WINHTTP_AUTH_TARGET_SERVER, WINHTTP_AUTH_SCHEME_BASIC, L"user",
                                          widePassword));
        EXPECT_TRUE(WinHttpSetCredentials(request, WINHTTP_AUTH_TARGET_PROXY, WINHTTP_AUTH_SCHEME_BASIC, L"proxy",
                                          wideProxyPassword));
        // Set twice: the first values go too.
        EXPECT_TRUE(WinHttpSetCredentials(request, WINHTTP_AUTH_TARGET_SERVER, WINHTTP_AUTH_SCHEME_BASIC, L"user",
                                          widePassword));
        WipeTest::Exchange(request, {request, connection, session}, status, body);
        leftBehind = watch.LeftBehind();
    }
    EXPECT_EQ(status, 200u);
    EXPECT_EQ(body, "ok\n");
    EXPECT_EQ(leftBehind, 0);
}

} // namespace
