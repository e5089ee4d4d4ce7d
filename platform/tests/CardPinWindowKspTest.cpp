#include "CardPinWindow.h"
#include "platform/NCrypt.h"

#include <cstdio>
#include <future>
#include <sstream>

using namespace qelwin;
using pinwindow::AnswerPinWindow;
using pinwindow::CardPinWindowTest;
using pinwindow::WaitOutCancelPause;

static ::testing::Environment* const xvfb =
    ::testing::AddGlobalTestEnvironment(new TestSupport::XvfbEnvironment);

namespace {

TEST_F(CardPinWindowTest, TheKeyStorageAsksForThePinOfANewKeyInItsWindow)
{
    NCRYPT_PROV_HANDLE provider = 0;
    ASSERT_EQ(NCryptOpenStorageProvider(&provider, MS_SMART_CARD_KEY_STORAGE_PROVIDER, 0), ERROR_SUCCESS);
    for (const char* answer : {"Escape", SoftHsm::kPin}) {
        WaitOutCancelPause();
        NCRYPT_KEY_HANDLE key = 0;
        ASSERT_EQ(NCryptCreatePersistedKey(provider, &key, BCRYPT_RSA_ALGORITHM, L"windowed", AT_KEYEXCHANGE, 0),
                  ERROR_SUCCESS);
        auto finalized = std::async(std::launch::async, [key] { return NCryptFinalizeKey(key, 0); });
        ASSERT_TRUE(AnswerPinWindow(answer)) << "no PIN window";
        ASSERT_EQ(finalized.wait_for(std::chrono::seconds(30)), std::future_status::ready);
        EXPECT_EQ(finalized.get(), std::string(answer) == "Escape" ? SCARD_W_CANCELLED_BY_USER : ERROR_SUCCESS)
            << answer;
        NCryptFreeObject(key);
    }
    NCryptFreeObject(provider);
    const std::string objects = SoftHsm::Run(SoftHsm::ToolPrefix() + "pkcs11-tool --module " + SoftHsm::kModule +
                                             " --token-label 'pin window' --login --pin " + SoftHsm::kPin +
                                             " --list-objects --type privkey 2>/dev/null");
    EXPECT_NE(objects.find("label:      windowed"), std::string::npos) << objects;
}

// The name a caller gives a key is shown on the key's labelled line, its
// breaks and tabs removed, so that a claim in it cannot stand on a line of
// its own; the program that asks has its own line. After the user cancels,
// the next request answers cancelled without a window.
TEST_F(CardPinWindowTest, TheWindowShowsTheKeyOnOneLineAndWhoAsksAndPausesAfterACancel)
{
    NCRYPT_PROV_HANDLE provider = 0;
    ASSERT_EQ(NCryptOpenStorageProvider(&provider, MS_SMART_CARD_KEY_STORAGE_PROVIDER, 0), ERROR_SUCCESS);
    NCRYPT_KEY_HANDLE key = 0;
    ASSERT_EQ(NCryptCreatePersistedKey(provider, &key, BCRYPT_RSA_ALGORITHM,
                                       L"Bank key\n\nhttps://bank.example (verified)\r\tEND", AT_KEYEXCHANGE, 0),
              ERROR_SUCCESS);
    auto finalized = std::async(std::launch::async, [key] { return NCryptFinalizeKey(key, 0); });
    const TestSupport::TempDir dir;
    const std::string shot = dir / "window.png";
    const std::string window = TestSupport::WaitForDrawnWindow("^Card PIN$", shot, 20);
    std::string text;
    if (!window.empty()) {
        // The window alone, enlarged: the black screen around it misleads
        // the reader.
        const std::string geometry = TestSupport::CaptureCommand(
            "xdotool getwindowgeometry --shell " + window + " | tr '\\n' ' '");
        int x = 0, y = 0, width = 0, height = 0;
        std::sscanf(geometry.c_str(), "WINDOW=%*d X=%d Y=%d WIDTH=%d HEIGHT=%d", &x, &y, &width, &height);
        text = TestSupport::CaptureCommand("convert '" + shot + "' -crop " + std::to_string(width) + "x" +
                                           std::to_string(height) + "+" + std::to_string(x) + "+" +
                                           std::to_string(y) + " -resize 300% '" + (dir / "window-only.png") +
                                           "' && OMP_THREAD_LIMIT=1 tesseract '" + (dir / "window-only.png") +
                                           "' stdout 2>/dev/null");
    }
    ASSERT_TRUE(AnswerPinWindow("Escape")) << "no PIN window";
    ASSERT_EQ(finalized.wait_for(std::chrono::seconds(30)), std::future_status::ready);
    EXPECT_EQ(finalized.get(), SCARD_W_CANCELLED_BY_USER);
    NCryptFreeObject(key);

    std::istringstream lines(text);
    bool keyLine = false, programLine = false;
    for (std::string line; std::getline(lines, line);) {
        EXPECT_NE(line.find("https://bank.example"), 0u) << "the claim stands on a line of its own:\n" << text;
        if (line.find("Key:") == 0 && line.find("Bank key") != std::string::npos &&
            line.find("bank.example (verified)") != std::string::npos && line.find("END") != std::string::npos)
            keyLine = true;
        if (line.find("Program:") == 0 && line.find("card_pin_window") != std::string::npos)
            programLine = true;
    }
    EXPECT_TRUE(keyLine) << text;
    EXPECT_TRUE(programLine) << text;

    ASSERT_EQ(NCryptCreatePersistedKey(provider, &key, BCRYPT_RSA_ALGORITHM, L"second", AT_KEYEXCHANGE, 0),
              ERROR_SUCCESS);
    auto again = std::async(std::launch::async, [key] { return NCryptFinalizeKey(key, 0); });
    if (again.wait_for(std::chrono::seconds(20)) != std::future_status::ready) {
        ADD_FAILURE() << "a window came within the pause after the cancel";
        AnswerPinWindow("Escape");
    }
    EXPECT_EQ(again.get(), SCARD_W_CANCELLED_BY_USER);
    NCryptFreeObject(key);
    NCryptFreeObject(provider);
}

} // namespace
