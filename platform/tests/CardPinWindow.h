// The card providers' own PIN window on a private X server: the smart-card
// key storage provider and the card CSP over a softhsm2 token, with no PIN
// set and no prompt installed, show the card dialogs' PIN dialog
// (libQelCardPinDialog.so, loaded by its setting); the PIN is typed into it
// with xdotool, and Escape cancels it.
#pragma once

#include "testsupport/CardKeyStorage.h"

#include "StorageTestSupport.h"

#include <testsupport/OpenSslCli.h>
#include <testsupport/SoftHsm.h>
#include <testsupport/PinWindow.h>
#include <testsupport/Xvfb.h>

#include <gtest/gtest.h>

#include <chrono>
#include <optional>
#include <string>
#include <thread>

namespace pinwindow {

// The window as a user answers it (TestSupport::AnswerPinWindow). After an
// Escape the process gets no window for 10 s: a case that wants one waits
// that out (WaitOutCancelPause).
inline std::optional<std::chrono::steady_clock::time_point>& LastEscape()
{
    static std::optional<std::chrono::steady_clock::time_point> last;
    return last;
}

inline bool AnswerPinWindow(const std::string& keys)
{
    const bool answered = TestSupport::AnswerPinWindow(keys);
    if (answered && keys == "Escape")
        LastEscape() = std::chrono::steady_clock::now();
    return answered;
}

inline void WaitOutCancelPause()
{
    if (LastEscape())
        std::this_thread::sleep_until(*LastEscape() + std::chrono::seconds(10) + std::chrono::milliseconds(200));
}

class CardPinWindowTest : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        SoftHsm::InitToken("pin window");
        SoftHsm::MakeKeyPair("pin window", "window key", "07");
    }
    static void TearDownTestSuite() { SoftHsm::Remove(); }

    // A certificate for the token's key to hold (of another key: the token
    // does not check).
    static TestSupport::Bytes Certificate()
    {
        TestSupport::TempDir dir;
        EXPECT_TRUE(TestSupport::OpenSsl(dir, {"req", "-x509", "-newkey", "rsa:1024", "-nodes", "-keyout", "k.pem",
                                               "-subj", "/CN=Window", "-days", "3", "-outform", "DER", "-out",
                                               "c.der"}));
        return TestSupport::ReadFileBytes(dir / "c.der");
    }
    void SetUp() override
    {
        ASSERT_TRUE(TestSupport::SetCardKeyStorageModule(SoftHsm::kModule));
        ASSERT_TRUE(TestSupport::SetCardPinWindowModule(QEL_CARD_PIN_WINDOW_MODULE));
        WaitOutCancelPause();
    }

    storagetest::Sandbox sandbox;
};

} // namespace pinwindow
