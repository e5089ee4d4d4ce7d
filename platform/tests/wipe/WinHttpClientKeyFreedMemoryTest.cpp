// The WinHTTP stand-in's client key, read from its key file for a TLS
// server that asks for a client certificate, leaves none of its secret
// numbers in memory given back, in a process that used OpenSSL before (as a
// host has): a program of its own, whose release functions search every
// block given back first.
#include <gtest/gtest.h>

#include "platform/CertContext.h"
#include "platform/WinHttp.h"
#include "testsupport/FreedMemoryWatch.h"
#include "testsupport/SecretForms.h"
#include "tsa/PeerProcess.h"

#include "WinHttpExchange.h"

#include <openssl/bn.h>

#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>

using namespace qelwin;
using TestSupport::FreedMemoryWatch;

namespace {

// OpenSSL is at work before the stand-in: its allocator is taken.
const bool kOpenSslUsedFirst = [] {
    std::unique_ptr<BIGNUM, void (*)(BIGNUM*)> number(BN_new(), BN_free);
    return number != nullptr;
}();

TEST(WinHttpClientKeyFreedMemory, ClientKeyLeavesNoCopyBehind)
{
    ASSERT_TRUE(kOpenSslUsedFirst);
    const std::string pki = QelTesting::TsaPkiDirectory();
    TestSupport::TempDir home;
    setenv("XDG_DATA_HOME", home.Path().c_str(), 1);
    setenv("QEL_TRUST_BUNDLE", (pki + "/root.pem").c_str(), 1);
    std::filesystem::create_directories(home / "qel-keys");
    std::filesystem::copy_file(pki + "/client.key", home / "qel-keys/client.pem");
    const TestSupport::Forms forms = TestSupport::SecretForms(home, "qel-keys/client.pem");
    ASSERT_FALSE(forms.empty());
    const std::vector<unsigned char> der = QelTesting::TsaCertificateDer("client.pem");
    std::optional<CertContext> certificate = CertContext::FromDer(CertBytes(der.begin(), der.end()));
    ASSERT_TRUE(certificate);
    CertKeyProvInfo info;
    info.containerName = L"client.pem";
    certificate->SetKeyProvInfo(info);
    auto server = QelTesting::StartTlsServer("server", true);

    DWORD status = 0;
    std::string body;
    int leftBehind = -1;
    {
        FreedMemoryWatch watch(forms);
        HINTERNET session = WinHttpOpen(L"test", WINHTTP_ACCESS_TYPE_NO_PROXY, L"");
        WinHttpSetTimeouts(session, 10000, 10000, 10000, 10000);
        HINTERNET connection = WinHttpConnect(session, L"localhost", static_cast<INTERNET_PORT>(server->Port()));
        HINTERNET request = WinHttpOpenRequest(connection, L"GET", L"/hello.txt", WINHTTP_FLAG_SECURE);
        ASSERT_NE(request, nullptr);
        EXPECT_TRUE(WinHttpSetClientCertificate(request, *certificate));
        WipeTest::Exchange(request, {request, connection, session}, status, body);
        leftBehind = watch.LeftBehind();
    }
    EXPECT_EQ(status, 200u);
    EXPECT_EQ(body, "hello\n");
    EXPECT_EQ(leftBehind, 0);
}

} // namespace
