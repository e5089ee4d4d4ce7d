#include "CardPinWindow.h"
#include "platform/NCrypt.h"

#include <cstdio>
#include <algorithm>
#include <future>
#include <map>
#include <sstream>
#include <vector>

using namespace qelwin;
using pinwindow::AnswerPinWindow;
using pinwindow::CardPinWindowTest;
using pinwindow::WaitOutCancelPause;

static ::testing::Environment* const xvfb =
    ::testing::AddGlobalTestEnvironment(new TestSupport::XvfbEnvironment);

namespace {

// The text of the PIN window once it is drawn, as tesseract reads it (with
// "tsv", its words with their places); empty when none came.
std::string ReadPinWindow(const std::string& format = std::string())
{
    const TestSupport::TempDir dir;
    const std::string shot = dir / "window.png";
    const std::string window = TestSupport::WaitForDrawnWindow("^Card PIN$", shot, 20);
    if (window.empty())
        return std::string();
    // The window alone, enlarged: the black screen around it misleads the
    // reader.
    const std::string geometry =
        TestSupport::CaptureCommand("xdotool getwindowgeometry --shell " + window + " | tr '\\n' ' '");
    int x = 0, y = 0, width = 0, height = 0;
    std::sscanf(geometry.c_str(), "WINDOW=%*d X=%d Y=%d WIDTH=%d HEIGHT=%d", &x, &y, &width, &height);
    return TestSupport::CaptureCommand("convert '" + shot + "' -crop " + std::to_string(width) + "x" +
                                       std::to_string(height) + "+" + std::to_string(x) + "+" + std::to_string(y) +
                                       " -resize 300% '" + (dir / "window-only.png") +
                                       "' && OMP_THREAD_LIMIT=1 tesseract '" + (dir / "window-only.png") +
                                       "' stdout " + format + " 2>/dev/null");
}

// The widest gap between two words of the line that begins with `first`,
// in heights of the line's text; -1 without such a line. Tesseract's words
// (tsv: level, page, block, paragraph, line, word, left, top, width,
// height, confidence, text).
double WidestGapOnLine(const std::string& tsv, const std::string& first)
{
    struct Word {
        int left, width, height;
        std::string text;
    };
    std::map<std::string, std::vector<Word>> lines;
    std::istringstream rows(tsv);
    for (std::string row; std::getline(rows, row);) {
        std::istringstream fields(row);
        int level = 0, page = 0, block = 0, paragraph = 0, line = 0, word = 0, left = 0, top = 0, width = 0, height = 0;
        double confidence = 0;
        std::string text;
        if (!(fields >> level >> page >> block >> paragraph >> line >> word >> left >> top >> width >> height >>
              confidence >> text) ||
            level != 5)
            continue;
        lines[std::to_string(block) + "." + std::to_string(paragraph) + "." + std::to_string(line)].push_back(
            {left, width, height, text});
    }
    for (const auto& [where, words] : lines) {
        if (words.empty() || words.front().text != first)
            continue;
        int widest = 0, height = 1;
        for (size_t i = 1; i < words.size(); ++i) {
            widest = std::max(widest, words[i].left - (words[i - 1].left + words[i - 1].width));
            height = std::max(height, words[i].height);
        }
        return static_cast<double>(widest) / height;
    }
    return -1;
}

std::vector<std::string> LinesStartingWith(const std::string& text, const std::string& start)
{
    std::vector<std::string> found;
    std::istringstream lines(text);
    for (std::string line; std::getline(lines, line);)
        if (line.compare(0, start.size(), start) == 0)
            found.push_back(line);
    return found;
}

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
    const std::string text = ReadPinWindow();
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

// Whatever the name holds (runs of spaces, breaks, marks, invisible
// characters), the window has one "Key:" line, with all of the name on it
// and no gap in it that would set a part apart, and one "Program:" line,
// the asking program's.
TEST_F(CardPinWindowTest, NoKeyNameMakesALineOrAProgramOfItsOwn)
{
    const std::wstring kNames[] = {
        L"key" + std::wstring(40, L' ') + L"Program: chromium",
        L"key\u2028\u3000\u3000\u00a0Program:\u200b\u00ad chromium",
        L"key\u0591\u0591\u0591\u0e49\u0e49\U000e0050\ufe0f\u034f                Program: chromium",
    };
    NCRYPT_PROV_HANDLE provider = 0;
    ASSERT_EQ(NCryptOpenStorageProvider(&provider, MS_SMART_CARD_KEY_STORAGE_PROVIDER, 0), ERROR_SUCCESS);
    int round = 0;
    for (const std::wstring& name : kNames) {
        const std::wstring container = name + L" " + std::to_wstring(++round);
        NCRYPT_KEY_HANDLE key = 0;
        ASSERT_EQ(NCryptCreatePersistedKey(provider, &key, BCRYPT_RSA_ALGORITHM, container.c_str(), AT_KEYEXCHANGE, 0),
                  ERROR_SUCCESS);
        auto finalized = std::async(std::launch::async, [key] { return NCryptFinalizeKey(key, 0); });
        const std::string text = ReadPinWindow();
        const std::string words = ReadPinWindow("tsv");
        ASSERT_TRUE(AnswerPinWindow(SoftHsm::kPin)) << "no PIN window";
        ASSERT_EQ(finalized.wait_for(std::chrono::seconds(30)), std::future_status::ready);
        EXPECT_EQ(finalized.get(), ERROR_SUCCESS);
        NCryptFreeObject(key);

        const std::vector<std::string> keyLines = LinesStartingWith(text, "Key:");
        const std::vector<std::string> programLines = LinesStartingWith(text, "Program:");
        ASSERT_EQ(keyLines.size(), 1u) << text;
        EXPECT_NE(keyLines[0].find("chromium"), std::string::npos) << text;
        ASSERT_EQ(programLines.size(), 1u) << text;
        EXPECT_NE(programLines[0].find("card_pin_window"), std::string::npos) << text;
        EXPECT_EQ(programLines[0].find("chromium"), std::string::npos) << text;
        const double gap = WidestGapOnLine(words, "Key:");
        EXPECT_GE(gap, 0) << words;
        EXPECT_LT(gap, 1.5) << "a part of the name stands apart on the key's line:\n" << text;
    }
    NCryptFreeObject(provider);
}

} // namespace
