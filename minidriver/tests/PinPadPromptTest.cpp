// The minidriver's dialog texts in the three languages of the shipped text
// file, the PIN-pad prompt texts and the prompt itself with its reader
// picture, shown and hidden as the card core does.
#include "MinidriverPinPadDialog.h"
#include "MinidriverTexts.h"
#include "ReaderPicture.h"
#include "carddialogs/CardDialogs.h"
#include "carddialogs/GUIThread.h"
#include "carddialogs/Texts.h"
#include "support/GuiScript.h"
#include "testsupport/Xvfb.h"
#include "testsupport/ScreenshotFolder.h"

#include <wx/statbmp.h>
#include <wx/stattext.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>

#include <nlohmann/json.hpp>

using namespace QelTarnelMinidriver;
using namespace QelCardDialogsTest;
namespace fs = std::filesystem;

// Registered while statics initialise, before RUN_ALL_TESTS, so the environment's SetUp precedes
// the first test that needs a display. GoogleTest takes ownership of the object, so nothing here
// deletes it.
static ::testing::Environment* const xvfb = ::testing::AddGlobalTestEnvironment(new TestSupport::XvfbEnvironment);

namespace {

// Loads the texts and goes back to English before each test, because the chosen language outlives
// a test: the placeholder test ends in Slovak, while the prompt tests compare English sentences.
class MinidriverTexts : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(QelCardDialogs::LoadTexts(QEL_CARDDLG_TEXTS_DIR));
        QelCardDialogs::SetLanguage("English");
    }
};

int ShownTopLevelWindows()
{
    // wxTopLevelWindows belongs to the GUI thread, so the walk runs there and Call hands the count
    // back. Windows that exist but are hidden stay out of the count.
    return QelCardDialogs::TheGUIThread().Call([] {
        int shown = 0;
        for (wxWindow* window : wxTopLevelWindows)
            shown += window->IsShown() ? 1 : 0;
        return shown;
    });
}

} // namespace

TEST_F(MinidriverTexts, EveryKeyHasATextInEveryLanguage)
{
    const char* const keys[] = {
        // The card dialogs' own keys.
        "Cancel", "CharacterNotAllowed", "EnterPin", "Ok", "PinLenOutOfRangeSameMinMax",
        "PinLenOutOfRangeDifferentMinMax", "PinsDontMatch", "RequiredCharClassNotPresent", "VerifyPin",
        // The minidriver's.
        "AllowUseOfCachedPinTitle", "AllowUseOfCachedPinSC30", "AllowUseOfCachedPinQelApp",
        "AllowUseOfCachedPinEsign", "ChoosePin", "CommercialCert", "CurrentPIN", "ESignPrefix", "MustEnterPin",
        "NewPin", "NoEsignSlotsText", "NoEsignSlotsTitle", "NumbersOnly", "PinDlgTitle", "PINExpired",
        "PINExpiredTitle", "PinInitTitle", "PinInitUnfinished", "PinPadSuffix", "PinPukInit", "PinPukInitFailed",
        "QualifiedCert", "RememberPIN", "RunTarnelMgr", "SelectKeyType", "UnblockPin", "WrongPinBlocked",
        "WrongPinRetry"};
    std::ifstream file(std::string(QEL_CARDDLG_TEXTS_DIR) + "/CardDlgTexts.json");
    const nlohmann::json texts = nlohmann::json::parse(file);
    for (const char* language : {"English", "Czech", "Slovak"}) {
        ASSERT_TRUE(texts.contains(language)) << language;
        // Equal size plus the presence of each listed key makes the two sets the same: with 37
        // keys here, a 38th in the file fails on the count alone. A key added to the file must
        // therefore be added to the list too.
        EXPECT_EQ(texts[language].size(), std::size(keys)) << language << ": keys nobody asks for";
        for (const char* key : keys) {
            // Has to be fatal, since operator[] on a const json object has undefined behaviour for
            // a missing key.
            ASSERT_TRUE(texts[language].contains(key)) << language << " " << key;
            EXPECT_TRUE(texts[language][key].is_string()) << language << " " << key;
            EXPECT_FALSE(texts[language][key].get<std::string>().empty()) << language << " " << key;
        }
    }
}

TEST_F(MinidriverTexts, PlaceholdersAndTheConsentQuestionOfEachCard)
{
    EXPECT_EQ(WrongPinRetryText(2, "PIN"), "The PIN is wrong. Attempts left: 2. Do you want to try again?");
    EXPECT_EQ(WrongPinBlockedText("PUK"), "The PUK is wrong. The PUK is now blocked.");
    EXPECT_EQ(PinPukInitFailedText("PUK"), "Setting the PUK of the card failed.");
    EXPECT_EQ(MustEnterPinText("PUK"), "Enter the PUK of your card.");
    struct Row {
        uint32_t cardType, cardPin;
        const char* key;
    };
    // PIN 1 takes its question from the card type (1 and 2 share one, 3 and 4 another), while the
    // other PINs listed get the signature question whatever the type: 4/1 asks
    // AllowUseOfCachedPinQelApp, 4/4 AllowUseOfCachedPinEsign.
    const Row rows[] = {{1, 1, "AllowUseOfCachedPinSC30"},  {2, 1, "AllowUseOfCachedPinSC30"},
                        {3, 1, "AllowUseOfCachedPinQelApp"}, {4, 1, "AllowUseOfCachedPinQelApp"},
                        {4, 4, "AllowUseOfCachedPinEsign"},  {3, 5, "AllowUseOfCachedPinEsign"},
                        {1, 2, "AllowUseOfCachedPinEsign"}};
    for (const Row& row : rows)
        EXPECT_EQ(AllowUseOfCachedPinText(row.cardType, row.cardPin), QelCardDialogs::Translate(row.key))
            << row.cardType << "/" << row.cardPin;

    QelCardDialogs::SetLanguage("Czech");
    EXPECT_EQ(WrongPinRetryText(1, "PUK"), "PUK není správný. Zbývající pokusy: 1. Chcete to zkusit znovu?");
    QelCardDialogs::SetLanguage("Slovak");
    // The argument is itself built from a translated text, so both the sentence and the inserted
    // part must follow the language switch.
    EXPECT_EQ(ChoosePinText("PIN (" + NumbersOnlyText() + ")"), "Zvoľte PIN (iba číslice)");
}

TEST_F(MinidriverTexts, PinPadPromptOfEachOperation)
{
    const std::string suffix = " on the reader's keypad.";
    // Types without a prompt, and numbers such as -1 and 10, give an empty string rather than the
    // bare suffix.
    const std::pair<int, std::string> rows[] = {
        {0, "Enter the PIN" + suffix},
        {2, "You are about to make a qualified electronic signature.\n\nEnter the PIN" + suffix},
        {3, "Enter the new PUK" + suffix},
        {4, "Enter the new PIN" + suffix},
        {6, "Enter the current PIN" + suffix},
        {8, "To unblock the PIN, enter the PUK and the new PIN" + suffix},
        {1, ""}, {5, ""}, {7, ""}, {9, ""}, {-1, ""}, {10, ""},
    };
    for (const auto& [type, text] : rows)
        EXPECT_EQ(PinPadPromptText(type), text) << type;
    EXPECT_EQ(MakePinPadPrompt(false, "x"), "x" + suffix);
}

TEST(ReaderPicture, IsAnUncompressed24BitBitmapOf169By224)
{
    const std::vector<uint8_t>& bmp = ReaderPicture();
    // A 24-bit row takes 169 * 3 = 507 bytes, padded to 508 because BMP rows are multiples of
    // four; 508 * 224 + 54 header bytes = 113846. Fatal, because the reads below index the buffer
    // unchecked.
    ASSERT_EQ(bmp.size(), 113846u);
    auto word = [&bmp](size_t at) {
        return static_cast<uint32_t>(bmp[at] | bmp[at + 1] << 8 | bmp[at + 2] << 16 | bmp[at + 3] << 24);
    };
    EXPECT_EQ(bmp[0], 'B');
    EXPECT_EQ(bmp[1], 'M');
    EXPECT_EQ(word(2), 113846u);
    EXPECT_EQ(word(10), 54u);
    EXPECT_EQ(word(14), 40u);
    EXPECT_EQ(word(18), 169u);
    EXPECT_EQ(word(22), 224u);
    EXPECT_EQ(bmp[28], 24);
    EXPECT_EQ(word(30), 0u);
    EXPECT_EQ(&ReaderPicture(), &bmp) << "made once";
}

TEST_F(MinidriverTexts, PinPadPromptShowsTextAndPictureAndIsReplacedAndHidden)
{
    ASSERT_TRUE(QelCardDialogs::Initialize());
    const fs::path shots = TestSupport::ScreenshotFolder(fs::path(QEL_BINARY_DIR) / "minidriver" / "screenshots");
    ScreenshotTaker shooter;
    MinidirverPinPadDialog prompt;
    {
        wxString text;
        wxSize picture;
        int textWidth = 0;
        // The step fills the locals by reference, so they are read only after WaitDone. An ASSERT
        // in it leaves just the lambda; the test itself goes on to the checks below.
        GuiScript script({[&](wxTopLevelWindow& w) {
            auto labels = DescendantsOf<wxStaticText>(&w, "staticText");
            ASSERT_FALSE(labels.empty());
            text = labels[0]->GetLabel();
            textWidth = labels[0]->GetSize().GetWidth();
            auto bitmaps = DescendantsOf<wxStaticBitmap>(&w, "staticBitmap");
            ASSERT_EQ(bitmaps.size(), 1u);
            // A hidden bitmap leaves picture at its default size, so the later comparison with 169
            // by 224 also proves that the picture is shown.
            if (bitmaps[0]->IsShown())
                picture = bitmaps[0]->GetBitmap().GetSize();
            shooter.Take((shots / "minidriver-pinpad-prompt.png").string(), {w.GetScreenRect()});
        }});
        prompt.Show(2, 0, nullptr);
        EXPECT_TRUE(script.WaitDone());
        shooter.JoinAll();
        // The text wraps, so its lines join with spaces or line feeds.
        text.Replace("\n", " ");
        // The two spaces after the first sentence are the prompt's blank line: its two line feeds
        // were each replaced by a space.
        EXPECT_EQ(text.utf8_string(),
                  "You are about to make a qualified electronic signature.  Enter the PIN on the reader's keypad.");
        EXPECT_LE(textWidth, 450);
        EXPECT_EQ(picture, wxSize(169, 224));
    }
    {
        // Type 7 shows the picture without any text; a second Show replaces
        // the first prompt.
        wxString text = "unset";
        // Starting from "unset" tells an empty label from a step that never read one.
        GuiScript script({[&](wxTopLevelWindow& w) {
            text = DescendantsOf<wxStaticText>(&w, "staticText").at(0)->GetLabel();
        }});
        prompt.Show(7, 0, nullptr);
        EXPECT_TRUE(script.WaitDone());
        EXPECT_EQ(text, "");
    }
    // Two calls of Show leave one window, so the second prompt took the first one's place instead
    // of stacking on it.
    EXPECT_EQ(ShownTopLevelWindows(), 1);
    prompt.Hide();
    prompt.Hide();
    EXPECT_EQ(ShownTopLevelWindows(), 0);
    // Comes last because ShownTopLevelWindows still needs the GUI thread.
    QelCardDialogs::Shutdown();
}
