/*
 * Checks that writing a certificate through the card CSP opens the PIN window, and that cancelling
 * it and typing the PIN each give their own result.
 */
#include "CardPinWindow.h"
#include "platform/CertContext.h"
#include "platform/CryptoApiProvider.h"
#include "platform/LastError.h"
#include "platform/WinError.h"

#include <future>

using namespace qelwin;
using pinwindow::AnswerPinWindow;
using pinwindow::CardPinWindowTest;
using pinwindow::WaitOutCancelPause;

namespace {

TEST_F(CardPinWindowTest, TheCardCspAsksForThePinOfACertificateWriteInItsWindow)
{
    const TestSupport::Bytes certificate = Certificate();
    HCRYPTPROV provider = 0;
    ASSERT_TRUE(CryptAcquireContextA(&provider, "window key", "TarnelCSP", PROV_RSA_FULL, 0));
    HCRYPTKEY key = 0;
    ASSERT_TRUE(CryptGetUserKey(provider, AT_KEYEXCHANGE, &key));
    for (const char* answer : {"Escape", SoftHsm::kPin}) {
        WaitOutCancelPause();
        // The write waits for the window to be answered, so it runs on a thread of its own while
        // this one types.
        auto written = std::async(std::launch::async, [key, &certificate] {
            return CryptSetKeyParam(key, KP_CERTIFICATE, certificate.data(), 0) ? 0u : GetLastError();
        });
        ASSERT_TRUE(AnswerPinWindow(answer)) << "no PIN window";
        ASSERT_EQ(written.wait_for(std::chrono::seconds(30)), std::future_status::ready);
        EXPECT_EQ(written.get(),
                  std::string(answer) == "Escape" ? static_cast<uint32_t>(SCARD_W_CANCELLED_BY_USER) : 0u)
            << answer;
    }
    // Only the second round, after the cancelled first, wrote the certificate; a null buffer asks
    // for its length alone.
    DWORD size = 0;
    EXPECT_TRUE(CryptGetKeyParam(key, KP_CERTIFICATE, nullptr, &size, 0));
    EXPECT_EQ(size, certificate.size());
    CryptDestroyKey(key);
    CryptReleaseContext(provider, 0);
}

} // namespace
