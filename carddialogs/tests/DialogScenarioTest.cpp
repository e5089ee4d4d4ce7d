// The dialogs driven as a user would: typing, keypad, OK and Cancel, with
// screenshots of each dialog checked for size and layout.

#include "Implementation/KeypadOrder.h"
#include "carddialogs/CardDialogs.h"
#include "carddialogs/Dialogs.h"
#include "carddialogs/GUIThread.h"
#include "carddialogs/MessageBox.h"
#include "carddialogs/Texts.h"
#include "support/CaptureLogger.h"
#include "support/GuiScript.h"
#include "testsupport/Xvfb.h"
#include "testsupport/ScreenshotFolder.h"

#include <wx/checkbox.h>
#include <wx/radiobut.h>
#include <wx/statbmp.h>
#include <wx/uiaction.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <set>
#include <unistd.h>

using namespace QelCardDialogs;
using namespace QelCardDialogsTest;
using namespace TestSupport;
namespace fs = std::filesystem;

// Registered during static initialisation, so the environment is set up before the first test
// needs a display. GoogleTest takes ownership of the object. The variable exists only to make the
// registration happen.
static ::testing::Environment* const xvfb = ::testing::AddGlobalTestEnvironment(new XvfbEnvironment);

namespace {

// The expected messages in the tests are built from these texts. For example, "{0} must have {1}
// to {2} digits" with the label "new PIN" and the limits 4 and 8 gives "new PIN must have 4 to 8
// digits".
const char* const Texts = R"({"English": {
  "Ok": "OK", "Cancel": "Cancel",
  "CharacterNotAllowed": "Character {0} is not allowed",
  "PinLenOutOfRangeSameMinMax": "{0} must have {1} digits",
  "PinLenOutOfRangeDifferentMinMax": "{0} must have {1} to {2} digits",
  "PinsDontMatch": "The two {0} entries differ",
  "RequiredCharClassNotPresent": "A required kind of character is missing",
  "VerifyPin": "Repeat the {0}"
}})";

// Gives each test its own texts file, captured log and running GUI thread. The tests build a
// dialog, prepare a GuiScript with the user's steps, show the dialog and then check the results
// left in the dialog and its entries.
class Dialogs : public ::testing::Test {
protected:
    void SetUp() override
    {
        const std::string name = ::testing::UnitTest::GetInstance()->current_test_info()->name();
        // Process id and test name keep the folders apart when several test processes run at the
        // same time.
        folder = fs::temp_directory_path() / ("carddialogs-scenario-" + std::to_string(getpid()) + "-" + name);
        fs::create_directories(folder);
        // The temporary stream is closed at the end of this statement, so the file is complete
        // when LoadTexts reads it.
        std::ofstream(folder / "CardDlgTexts.json") << Texts;
        ASSERT_TRUE(LoadTexts(folder.string()));
        shots = TestSupport::ScreenshotFolder(fs::path(QEL_BINARY_DIR) / "carddialogs" / "screenshots");
        log = CaptureLogger::Install();
        ASSERT_TRUE(Initialize());
    }
    void TearDown() override
    {
        // Screenshots still in progress are waited for while the library is running. Only then are
        // the GUI and the texts folder taken away.
        shooter.JoinAll();
        Shutdown();
        fs::remove_all(folder);
    }

    // Saves the screen (the whole 1024x768 screen, once the dialog and the
    // other given rectangles are drawn) and checks that the dialog is centred.
    void Screenshot(wxTopLevelWindow& window, const std::string& file, std::vector<wxRect> drawn = {})
    {
        const wxRect rect = window.GetScreenRect();
        EXPECT_GT(rect.width, 100);
        EXPECT_GT(rect.height, 50);
        // 512 and 384 are the middle of the 1024x768 screen. The 30 pixels of slack leave room for
        // window decorations.
        EXPECT_NEAR(rect.x + rect.width / 2, 512, 30) << "dialog not centred";
        EXPECT_NEAR(rect.y + rect.height / 2, 384, 30) << "dialog not centred";
        drawn.push_back(rect);
        shooter.Take((shots / file).string(), drawn);
    }

    fs::path folder;
    fs::path shots;
    CaptureLogger* log = nullptr;
    ScreenshotTaker shooter;
};

// Every control of the dialog lies inside it and no two overlap.
void ExpectCleanLayout(wxTopLevelWindow& window)
{
    const wxRect inside = window.GetScreenRect();
    std::vector<wxWindow*> controls;
    // Only the listed kinds of control are compared. Containers such as panels are left out
    // because they naturally overlap their own children, and so are controls that belong to
    // another top-level window.
    for (wxWindow* each : Descendants(&window))
        if (each->IsShown() && wxGetTopLevelParent(each) == &window &&
            (dynamic_cast<wxButton*>(each) || dynamic_cast<wxTextCtrl*>(each) || dynamic_cast<wxCheckBox*>(each) ||
             dynamic_cast<wxRadioButton*>(each) || dynamic_cast<wxStaticText*>(each)))
            controls.push_back(each);
    for (std::size_t i = 0; i < controls.size(); ++i) {
        const wxRect a = controls[i]->GetScreenRect();
        EXPECT_TRUE(inside.Contains(a)) << controls[i]->GetName() << " \"" << controls[i]->GetLabel()
                                        << "\" outside the dialog";
        // Starting at i + 1 checks each pair once and never compares a control with itself.
        for (std::size_t j = i + 1; j < controls.size(); ++j)
            EXPECT_FALSE(a.Intersects(controls[j]->GetScreenRect()))
                << "\"" << controls[i]->GetLabel() << "\" overlaps \"" << controls[j]->GetLabel() << "\"";
    }
}

// Counts the text fields in the order in which they are found under the window. An entry with
// verification takes two places, the PIN first and its repetition second. An index past the end
// gives null.
wxTextCtrl* Field(wxTopLevelWindow& window, std::size_t index)
{
    auto fields = DescendantsOf<wxTextCtrl>(&window, "text");
    return index < fields.size() ? fields[index] : nullptr;
}

} // namespace

// Walks through one refusal after another in a single modal run: a wrong character, too many
// digits, differing entries and a short PIN, then a good PIN. Each step starts from the field
// contents the previous one left, so the steps cannot be reordered freely.
TEST_F(Dialogs, PinWithVerificationRefusesBadInputAndAcceptsAGoodPin)
{
    PinEntryWithVerify entry("new PIN");
    entry.SetFieldWidth(150);
    entry.SetPinLengthRange(4, 8);
    PinDialog dialog;
    dialog.SetMinWidth(300);
    dialog.SetMaxWidth(300);
    dialog.SetText("Choose a new PIN for your card. It will protect your signature keys.");
    dialog.SetTitle("PIN change");
    dialog.AddEntry(entry);

    // The script must exist before ShowModal is called, because that call returns only after one
    // of the steps has closed the dialog.
    GuiScript script({
        [&](wxTopLevelWindow& w) {
            EXPECT_EQ(w.GetName(), "dialog");
            EXPECT_EQ(w.GetTitle(), "PIN change");
            // An assertion rather than an expectation, since the lines below use both fields
            // without a null check.
            ASSERT_EQ(DescendantsOf<wxTextCtrl>(&w, "text").size(), 2u);
            // Prompts: the label for the first field, the verify text for the second.
            std::vector<wxString> captions;
            for (wxWindow* t : Descendants(&w, "staticText"))
                captions.push_back(static_cast<wxStaticText*>(t)->GetLabel());
            // The dialog adds the colon to the prompts. The second one comes from the VerifyPin
            // text, with the label put in for {0}.
            EXPECT_NE(std::find(captions.begin(), captions.end(), "new PIN:"), captions.end());
            EXPECT_NE(std::find(captions.begin(), captions.end(), "Repeat the new PIN:"), captions.end());
            EXPECT_GE(w.GetClientSize().GetWidth(), 300);
            // Layout: message above the fields, fields above OK and Cancel side by side.
            wxButton* ok = ButtonLabelled(&w, "OK");
            wxButton* cancel = ButtonLabelled(&w, "Cancel");
            ASSERT_TRUE(ok && cancel);
            EXPECT_EQ(ok->GetId(), wxID_OK);
            EXPECT_EQ(cancel->GetId(), wxID_CANCEL);
            EXPECT_LT(Field(w, 0)->GetScreenPosition().y, Field(w, 1)->GetScreenPosition().y);
            EXPECT_LT(Field(w, 1)->GetScreenRect().GetBottom(), ok->GetScreenPosition().y);
            EXPECT_EQ(ok->GetScreenPosition().y, cancel->GetScreenPosition().y);
            EXPECT_LT(ok->GetScreenPosition().x, cancel->GetScreenPosition().x);
            EXPECT_LE(Field(w, 0)->GetSize().GetWidth(), 150);
            ExpectCleanLayout(w);
            Screenshot(w, "pin-dialog.png");
        },
        [&](wxTopLevelWindow& w) {
            Type(Field(w, 0), "12a");
            // With no filter set, the entry accepts digits only. The refused letter leaves the
            // digits typed before it in place.
            EXPECT_EQ(Field(w, 0)->GetValue(), "12");
            EXPECT_EQ(ShownTip(Field(w, 0)), "Character a is not allowed");
        },
        [&](wxTopLevelWindow& w) {
            // The tip stands above the field and is drawn in the screenshot.
            std::vector<wxRect> tips;
            for (wxWindow* child : Field(w, 0)->GetChildren())
                if (child->IsShown())
                    tips.push_back(child->GetScreenRect());
            ASSERT_EQ(tips.size(), 1u);
            // GetBottom is the last pixel row inside the tip, so adding 1 gives the first row
            // below it and 5 is the gap. A tip at y 100 with height 20 has its bottom at 119, and
            // the field then starts at 125.
            EXPECT_EQ(tips[0].GetBottom() + 1 + 5, Field(w, 0)->GetScreenPosition().y);
            EXPECT_EQ(tips[0].x, Field(w, 0)->GetScreenPosition().x);
            Screenshot(w, "pin-dialog-error-tip.png", tips);
        },
        [&](wxTopLevelWindow& w) {
            // Eight digits fit, the ninth does not.
            Type(Field(w, 0), "3456789");
            // The field already held "12". The digits 3 to 8 fill it up to the maximum of eight,
            // and the 9 is dropped.
            EXPECT_EQ(Field(w, 0)->GetValue(), "12345678");
            EXPECT_EQ(ShownTip(Field(w, 0)), "new PIN must have 4 to 8 digits");
            // The verification field is not filtered while typing.
            Type(Field(w, 1), "1234567x");
            EXPECT_EQ(Field(w, 1)->GetValue(), "1234567x");
            Click(ButtonLabelled(&w, "OK"));
            // A dialog that is still modal after the click on OK is how these tests recognise a
            // refusal.
            EXPECT_TRUE(static_cast<wxDialog&>(w).IsModal()) << "mismatching entries accepted";
            EXPECT_EQ(ShownTip(Field(w, 1)), "The two new PIN entries differ");
        },
        [&](wxTopLevelWindow& w) {
            // Too short: the first field's length check comes first.
            Field(w, 0)->ChangeValue("123");
            // ChangeValue sets the text without key presses and so gets past the checks made while
            // typing. Both fields are equal here, which leaves the length as the only reason to
            // refuse.
            Field(w, 1)->ChangeValue("123");
            Click(ButtonLabelled(&w, "OK"));
            EXPECT_TRUE(static_cast<wxDialog&>(w).IsModal()) << "short PIN accepted";
            EXPECT_EQ(ShownTip(Field(w, 0)), "new PIN must have 4 to 8 digits");
        },
        [&](wxTopLevelWindow& w) {
            // Both fields are emptied first, as Type adds to what is already there.
            Field(w, 0)->ChangeValue("");
            Field(w, 1)->ChangeValue("");
            Type(Field(w, 0), "2468");
            Type(Field(w, 1), "2468");
            // Enter in a field acts as OK.
            wxKeyEvent enter(wxEVT_KEY_DOWN);
            // The event is built by hand and given to the field's own handler, so this step does
            // not depend on the keyboard focus of the X server.
            enter.m_keyCode = WXK_RETURN;
            enter.SetEventObject(Field(w, 1));
            Field(w, 1)->GetEventHandler()->ProcessEvent(enter);
        },
    });
    dialog.ShowModal();
    EXPECT_TRUE(script.WaitDone());
    EXPECT_TRUE(dialog.GetResult());
    EXPECT_TRUE(entry.HasPin());
    EXPECT_EQ(entry.GetPin(), "2468");
    // Captured lines begin with the level number. Only the step with "123" reaches the length
    // check with too few digits, so the message must appear exactly once.
    EXPECT_EQ(log->Count("3 Pin length too small"), 1);
    EXPECT_GE(log->Count("4 Verification PIN entry validation request"), 2);
    // The accepted PIN must not turn up in any line, whatever its level.
    for (const std::string& line : log->Lines())
        EXPECT_EQ(line.find("2468"), std::string::npos) << "PIN in the log: " << line;
}

// Covers the arrangement of the keys, where their digits go, and the length limits when input
// comes from the keypad. The PIN gets a fixed length and the PUK a range, so both length rules are
// met in one dialog.
TEST_F(Dialogs, KeypadTypesIntoTheFocusedField)
{
    PinEntryNormal pin("PIN");
    pin.SetFieldWidth(150);
    // Equal limits select the text with a single number, checked below as "PIN must have 4
    // digits".
    pin.SetPinLengthRange(4, 4);
    PinEntryNormal puk("PUK");
    puk.SetFieldWidth(150);
    puk.SetPinLengthRange(4, 8);
    CheckmarkEntry remember("Remember the PIN", false);
    PinDialog dialog;
    dialog.SetText("Enter PIN and PUK with the keypad");
    dialog.AddEntry(pin);
    dialog.AddEntry(puk);
    dialog.AddEntry(remember);
    dialog.AddKeypad(false, false);

    GuiScript script({
        [&](wxTopLevelWindow& w) {
            // 1 2 3 / 4 5 6 / 7 8 9 / (empty) 0 <<<
            std::map<wxString, wxPoint> at;
            // Looking keys up by label checks that each one exists and collects its position. The
            // comparisons after the loop then describe the grid without fixed pixel values.
            for (const char* label : {"1", "2", "3", "4", "5", "6", "7", "8", "9", "0", "<<<"}) {
                wxButton* key = ButtonLabelled(&w, label);
                ASSERT_NE(key, nullptr) << label;
                at[label] = key->GetScreenPosition();
            }
            EXPECT_EQ(at["1"].y, at["3"].y);
            EXPECT_LT(at["1"].x, at["2"].x);
            EXPECT_LT(at["2"].x, at["3"].x);
            EXPECT_LT(at["1"].y, at["4"].y);
            EXPECT_LT(at["4"].y, at["7"].y);
            EXPECT_LT(at["7"].y, at["0"].y);
            // The 0 stands below the 2 and the backspace key below the 3, which leaves the place
            // below the 7 empty.
            EXPECT_EQ(at["0"].x, at["2"].x);
            EXPECT_EQ(at["<<<"].x, at["3"].x);
            EXPECT_EQ(at["<<<"].y, at["0"].y);
            // With a keypad the fields take no typing of their own.
            EXPECT_FALSE(Field(w, 0)->IsEditable());
            EXPECT_FALSE(Field(w, 1)->IsEditable());
            // No field has been given the focus by the script yet, so this also shows that the
            // keypad starts with the first one.
            for (const char* key : {"1", "2", "3", "4"})
                Click(ButtonLabelled(&w, key));
            EXPECT_EQ(Field(w, 0)->GetValue(), "1234");
            Click(ButtonLabelled(&w, "5"));
            EXPECT_EQ(Field(w, 0)->GetValue(), "1234") << "keypad went past the maximum length";
            EXPECT_EQ(ShownTip(Field(w, 0)), "PIN must have 4 digits");
            // Tab makes the fields editable until the next idle moment, so
            // that the focus can move between them.
            wxKeyEvent tab(wxEVT_CHAR_HOOK);
            tab.m_keyCode = WXK_TAB;
            tab.SetEventObject(&w);
            w.GetEventHandler()->ProcessEvent(tab);
            EXPECT_TRUE(Field(w, 0)->IsEditable());
            EXPECT_TRUE(Field(w, 1)->IsEditable());
        },
        [&](wxTopLevelWindow& w) {
            // This check needs a step of its own: the fields become read-only again only when the
            // event loop has been idle, which cannot happen inside the step that sent the Tab.
            EXPECT_FALSE(Field(w, 0)->IsEditable());
            EXPECT_FALSE(Field(w, 1)->IsEditable());
        },
        [&](wxTopLevelWindow& w) {
            Focus(Field(w, 1));
            Click(ButtonLabelled(&w, "<<<")); // empty field stays empty
            for (const char* key : {"9", "8", "<<<", "7", "0"})
                Click(ButtonLabelled(&w, key));
            // The keys give 9, 98, 9 after the backspace, 97 and finally 970. The first field must
            // be unchanged by all of this.
            EXPECT_EQ(Field(w, 1)->GetValue(), "970");
            EXPECT_EQ(Field(w, 0)->GetValue(), "1234");
            auto boxes = DescendantsOf<wxCheckBox>(&w, "check");
            ASSERT_EQ(boxes.size(), 1u);
            EXPECT_FALSE(boxes[0]->GetValue());
            // The new state is read back through the entry after the dialog has closed.
            boxes[0]->SetValue(true);
        },
        [&](wxTopLevelWindow& w) {
            ExpectCleanLayout(w);
            Screenshot(w, "pin-dialog-keypad.png");
        },
        [&](wxTopLevelWindow& w) {
            Click(ButtonLabelled(&w, "OK"));
            // The PUK holds "970", one digit short of its minimum of four. The next step adds the
            // missing digit and tries again.
            EXPECT_TRUE(static_cast<wxDialog&>(w).IsModal()) << "three-digit PUK accepted";
        },
        [&](wxTopLevelWindow& w) {
            Click(ButtonLabelled(&w, "1"));
            EXPECT_EQ(Field(w, 1)->GetValue(), "9701");
            Click(ButtonLabelled(&w, "OK"));
        },
    });
    dialog.ShowModal();
    EXPECT_TRUE(script.WaitDone());
    EXPECT_TRUE(dialog.GetResult());
    EXPECT_EQ(pin.GetPin(), "1234");
    EXPECT_EQ(puk.GetPin(), "9701");
    EXPECT_TRUE(remember.IsChecked());
}

TEST_F(Dialogs, LargeShuffledKeypadHoldsEveryDigitOnce)
{
    PinEntryNormal pin("PIN");
    pin.SetFieldWidth(150);
    pin.SetPinLengthRange(4, 8);
    CheckmarkEntry remember("Remember the PIN", true);
    // The function replaces the prompt of the first field only. The second field still uses the
    // VerifyPin text with the plain label, as the captions below show.
    PinEntryWithVerify newPuk("PUK", [](const std::string& label) { return "Choose a new " + label; });
    newPuk.SetFieldWidth(150);
    newPuk.SetPinLengthRange(8, 8);
    PinDialog dialog;
    dialog.SetText("Enter the PIN");
    dialog.AddEntry(pin);
    dialog.AddEntry(newPuk);
    dialog.AddEntry(remember);
    dialog.AddKeypad(true, true);
    GuiScript script({
        [&](wxTopLevelWindow& w) {
            std::vector<wxString> captions;
            for (wxWindow* t : Descendants(&w, "staticText"))
                captions.push_back(static_cast<wxStaticText*>(t)->GetLabel());
            EXPECT_NE(std::find(captions.begin(), captions.end(), "Choose a new PUK:"), captions.end());
            EXPECT_NE(std::find(captions.begin(), captions.end(), "Repeat the PUK:"), captions.end());
            ASSERT_EQ(Descendants(&w, "panel").size(), 1u);
            // The set drops repeated labels, so a size of ten requires ten different one-character
            // keys. "OK", "Cancel" and "<<<" are longer and are not counted.
            std::set<wxString> digits;
            for (wxButton* key : DescendantsOf<wxButton>(&w, "button"))
                if (key->GetLabel().length() == 1)
                    digits.insert(key->GetLabel());
            EXPECT_EQ(digits.size(), 10u);
            wxButton* backspace = ButtonLabelled(&w, "<<<");
            ASSERT_NE(backspace, nullptr);
            EXPECT_TRUE(backspace->GetFont().GetWeight() == wxFONTWEIGHT_BOLD);
            ExpectCleanLayout(w);
            Screenshot(w, "pin-dialog-large-keypad.png");
        },
        [&](wxTopLevelWindow& w) {
            Click(ButtonLabelled(&w, "Cancel"));
        },
    });
    dialog.ShowModal();
    EXPECT_TRUE(script.WaitDone());
    // Cancel must leave the result false and the PIN entry without a PIN.
    EXPECT_FALSE(dialog.GetResult());
    EXPECT_FALSE(pin.HasPin());
    EXPECT_TRUE(remember.IsChecked()) << "a cancelled dialog keeps the initial state";
}

TEST_F(Dialogs, MessageWrapsBetweenTheWidths)
{
    const std::string longText(60, 'x');
    const std::string words = "Enter the PIN of your card. The card reader has no keypad of its own, so type it here.";
    // The message wraps ten pixels inside the effective maximum width: 300 gives 290, and 200
    // gives 190. The window itself follows the minimum, so with 400 and 200 the text is narrow
    // while the client area is still at least 400 wide.
    struct Case {
        int minWidth, maxWidth;
        int wrapAtMost, clientAtLeast;
    };
    // Defaults (300 and no limit), equal limits, and a maximum below the minimum.
    const Case cases[] = {{0, 0, 290, 300}, {300, 300, 290, 300}, {400, 200, 190, 400}};
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << c.minWidth << ".." << c.maxWidth);
        PinPadDialog prompt;
        // The zeros of the first case stand for setters that are not called, which tests the
        // defaults.
        if (c.minWidth > 0) {
            prompt.SetMinWidth(c.minWidth);
            prompt.SetMaxWidth(c.maxWidth);
        }
        prompt.SetText(words);
        GuiScript script({[&](wxTopLevelWindow& w) {
            wxWindow* message = Descendants(&w, "staticText").at(0);
            EXPECT_LE(message->GetBestSize().GetWidth(), c.wrapAtMost);
            // More than one and a half line heights means at least two lines. With a character
            // height of 16 the limit is 24, which a single line should not reach.
            EXPECT_GT(message->GetBestSize().GetHeight(), 3 * message->GetCharHeight() / 2) << "message not wrapped";
            EXPECT_GE(w.GetClientSize().GetWidth(), c.clientAtLeast);
            // No image was set, so the picture control exists but has to stay hidden.
            EXPECT_TRUE(DescendantsOf<wxStaticBitmap>(&w, "staticBitmap").at(0)->IsShown() == false);
        }});
        // Show returns at once for this kind of dialog. The script has to be waited for before
        // Hide, or the window could be gone before the step has run.
        prompt.Show();
        EXPECT_TRUE(script.WaitDone());
        prompt.Hide();
    }
}

TEST_F(Dialogs, MessageShowsAnAmpersandAsItIs)
{
    // Long enough to be wrapped, which sets the label again.
    const std::string words = "Key: R&D key && more & the rest of a key name that is long enough to wrap.";
    PinPadDialog prompt;
    prompt.SetText(words);
    GuiScript script({[&](wxTopLevelWindow& w) {
        // In a label a single ampersand marks a shortcut letter, so a literal one has to be stored
        // doubled. RemoveMnemonics undoes that and gives the text as the user sees it: a stored
        // "R&&D" reads "R&D".
        const wxString shown = wxControl::RemoveMnemonics(Descendants(&w, "staticText").at(0)->GetLabel());
        wxString unwrapped = shown;
        // Wrapping puts line breaks where spaces were. Turning them back makes the text comparable
        // with the original words.
        unwrapped.Replace("\n", " ");
        EXPECT_EQ(unwrapped.ToStdString(), words) << shown;
    }});
    prompt.Show();
    EXPECT_TRUE(script.WaitDone());
    prompt.Hide();
}

TEST_F(Dialogs, RealKeyPressesGoThroughTheValidators)
{
    // Key presses from the X server, as a keyboard makes them.
    PinEntryNormal pin("PIN");
    pin.SetFieldWidth(150);
    pin.SetPinLengthRange(4, 6);
    PinDialog dialog;
    dialog.SetText("Type the PIN");
    dialog.AddEntry(pin);
    // The script is given a pause of 400 ms for its steps, because simulated keys travel through
    // the X server and come back as events some time later. For the same reason the result of
    // typing is checked in the following step.
    GuiScript script({
        [&](wxTopLevelWindow& w) {
            // Simulated keys go to whichever window has the focus, so the dialog is raised and its
            // field focused one step before anything is typed.
            w.Raise();
            Field(w, 0)->SetFocus();
        },
        [&](wxTopLevelWindow&) {
            wxUIActionSimulator keyboard;
            keyboard.Text("12a34567");
        },
        [&](wxTopLevelWindow& w) {
            // The letter is refused, and the 7 would be the seventh digit where six are allowed.
            // What remains of "12a34567" is "123456".
            EXPECT_EQ(Field(w, 0)->GetValue(), "123456");
            wxUIActionSimulator keyboard;
            keyboard.Char(WXK_RETURN);
        },
    },
                     400);
    dialog.ShowModal();
    EXPECT_TRUE(script.WaitDone());
    EXPECT_TRUE(dialog.GetResult());
    EXPECT_EQ(pin.GetPin(), "123456");
}

// Uses real key presses to show that keypad fields ignore typed digits while Tab still moves
// between them. The keypad must then follow the focus to the second field.
TEST_F(Dialogs, WithAKeypadTheKeyboardOnlyMovesTheFocus)
{
    PinEntryNormal pin("PIN");
    pin.SetFieldWidth(150);
    pin.SetPinLengthRange(4, 8);
    PinEntryNormal puk("PUK");
    puk.SetFieldWidth(150);
    puk.SetPinLengthRange(4, 8);
    PinDialog dialog;
    dialog.SetText("Use the keypad");
    dialog.AddEntry(pin);
    dialog.AddEntry(puk);
    dialog.AddKeypad(true, false);
    GuiScript script({
        [&](wxTopLevelWindow& w) {
            w.Raise();
            Field(w, 0)->SetFocus();
        },
        [&](wxTopLevelWindow&) { wxUIActionSimulator().Text("1234"); },
        [&](wxTopLevelWindow& w) {
            EXPECT_EQ(Field(w, 0)->GetValue(), "") << "the keyboard typed into a keypad field";
            EXPECT_EQ(wxWindow::FindFocus(), Field(w, 0));
            wxUIActionSimulator().Char(WXK_TAB);
        },
        [&](wxTopLevelWindow& w) {
            EXPECT_EQ(wxWindow::FindFocus(), Field(w, 1)) << "Tab did not move to the next PIN field";
            // Tab makes the fields editable for a moment. By this step that has to be over, or the
            // digits typed next would be accepted.
            EXPECT_FALSE(Field(w, 1)->IsEditable());
            wxUIActionSimulator().Text("56");
        },
        [&](wxTopLevelWindow& w) {
            EXPECT_EQ(Field(w, 1)->GetValue(), "");
            for (const char* key : {"7", "3", "1", "9"})
                Click(ButtonLabelled(&w, key));
            // Clicking a key must not take the focus away from the PIN field, otherwise the digits
            // after the first would have no target.
            EXPECT_EQ(Field(w, 1)->GetValue(), "7319") << "the keypad types into the field that has the focus";
            EXPECT_EQ(Field(w, 0)->GetValue(), "");
            Click(ButtonLabelled(&w, "Cancel"));
        },
    },
                     400);
    dialog.ShowModal();
    EXPECT_TRUE(script.WaitDone());
    EXPECT_FALSE(dialog.GetResult());
}

TEST_F(Dialogs, ErrorTipFollowsTheDialogFadesAndHides)
{
    PinEntryNormal pin("PIN");
    pin.SetFieldWidth(150);
    pin.SetPinLengthRange(4, 8);
    PinDialog dialog;
    dialog.SetText("Type the PIN");
    dialog.AddEntry(pin);
    // Finds the tip by its window type, whether it is visible or not. This lets the steps tell a
    // hidden tip from one that was never created.
    auto tipOf = [](wxTopLevelWindow& w) -> wxWindow* {
        for (wxWindow* child : Field(w, 0)->GetChildren())
            if (dynamic_cast<wxPopupWindow*>(child) != nullptr)
                return child;
        return nullptr;
    };
    // Declared outside the script, since one step sets it and a later one measures from it.
    std::chrono::steady_clock::time_point raised;
    GuiScript script({
        [&](wxTopLevelWindow& w) {
            Type(Field(w, 0), "x");
            raised = std::chrono::steady_clock::now();
        },
        [&](wxTopLevelWindow& w) {
            ASSERT_NE(tipOf(w), nullptr);
            EXPECT_TRUE(tipOf(w)->IsShown());
            // The move happens while the tip is up. Its new place is checked one step later, after
            // the move has been processed.
            w.Move(w.GetPosition() + wxPoint(40, 30));
        },
        [&](wxTopLevelWindow& w) {
            const wxPoint field = Field(w, 0)->GetScreenPosition();
            const wxRect tip = tipOf(w)->GetScreenRect();
            EXPECT_EQ(tip.x, field.x) << "the tip did not follow the dialog";
            // The same distance as before the move: the row below the tip plus a gap of five
            // pixels.
            EXPECT_EQ(tip.GetBottom() + 1 + 5, field.y);
        },
        [&](wxTopLevelWindow&) {},
        [&](wxTopLevelWindow&) {},
        [&](wxTopLevelWindow&) {},
        [&](wxTopLevelWindow&) {},
        [&](wxTopLevelWindow& w) {
            // Two seconds after it came up (six pauses of 400 ms), it has faded away.
            EXPECT_GT(std::chrono::steady_clock::now() - raised, std::chrono::milliseconds(2000));
            // The empty steps before this one do nothing but let time pass, so that the tip can
            // fade without any input.
            EXPECT_FALSE(tipOf(w)->IsShown()) << "the tip did not fade out";
            // A new error brings it back; leaving the field hides it.
            Type(Field(w, 0), "y");
            EXPECT_EQ(ShownTip(Field(w, 0)), "Character y is not allowed");
            // The event goes straight to the field's handler. That tests the reaction to losing
            // the focus without having to move the real focus elsewhere.
            wxFocusEvent leave(wxEVT_KILL_FOCUS, Field(w, 0)->GetId());
            leave.SetEventObject(Field(w, 0));
            Field(w, 0)->GetEventHandler()->ProcessEvent(leave);
            EXPECT_EQ(ShownTip(Field(w, 0)), "");
        },
        [&](wxTopLevelWindow& w) {
            EXPECT_FALSE(tipOf(w)->IsShown());
            Click(ButtonLabelled(&w, "Cancel"));
        },
    },
                     400);
    dialog.ShowModal();
    EXPECT_TRUE(script.WaitDone());
}

// Checks that neither side relies on the other still being alive. The objects are held by
// unique_ptr so that the test decides the order in which they are destroyed.
TEST_F(Dialogs, EntriesAndDialogsDieInEitherOrder)
{
    auto pin = std::make_unique<PinEntryNormal>("PIN");
    pin->SetFieldWidth(150);
    pin->SetPinLengthRange(4, 8);
    auto remember = std::make_unique<CheckmarkEntry>("Remember the PIN", false);
    auto dialog = std::make_unique<PinDialog>();
    dialog->SetText("Enter the PIN");
    dialog->AddEntry(*pin);
    dialog->AddEntry(*remember);
    {
        // The inner block ends this script before the next one is created for the second run of
        // the same dialog.
        GuiScript script({[&](wxTopLevelWindow& w) {
            Type(Field(w, 0), "4711");
            Click(ButtonLabelled(&w, "OK"));
        }});
        dialog->ShowModal();
        EXPECT_TRUE(script.WaitDone());
    }
    // Taken while the entry still exists, to be compared again after both the entry and the dialog
    // are gone.
    std::string copy = pin->GetPin();
    EXPECT_EQ(copy, "4711");
    // The entries go first; the dialog, still holding their controls, after.
    pin.reset();
    remember.reset();
    // The result of the first run belongs to the dialog and has to survive its entries.
    EXPECT_TRUE(dialog->GetResult());
    {
        GuiScript script({[&](wxTopLevelWindow& w) { Click(ButtonLabelled(&w, "Cancel")); }});
        // The dialog is shown a second time although its entries no longer exist. It must still
        // open and take a Cancel.
        dialog->ShowModal();
        EXPECT_TRUE(script.WaitDone());
    }
    dialog.reset();
    EXPECT_EQ(copy, "4711") << "the copy must not change with the entry";

    // A keypad without any PIN field: its keys change nothing.
    CheckmarkEntry only("Only a check box", true);
    PinDialog checks;
    checks.AddEntry(only);
    checks.AddKeypad(false, false);
    GuiScript script({[&](wxTopLevelWindow& w) {
        Click(ButtonLabelled(&w, "5"));
        Click(ButtonLabelled(&w, "<<<"));
        Click(ButtonLabelled(&w, "OK"));
    }});
    checks.ShowModal();
    EXPECT_TRUE(script.WaitDone());
    EXPECT_TRUE(checks.GetResult());
    EXPECT_TRUE(only.IsChecked());
}

// Checks the order without opening a window. The plain order must be exact, while the shuffled one
// is judged by counting over many draws.
TEST(KeypadOrder, InOrderOrAUniformShuffle)
{
    const std::array<int, 10> inOrder = {1, 2, 3, 4, 5, 6, 7, 8, 9, 0};
    EXPECT_EQ(Implementation::KeypadOrder(false), inOrder);
    std::array<int, 10> firstPosition{};
    // In 2000 draws each digit should come first about 200 times. The standard deviation is about
    // 13, so a tolerance of 80 is some six deviations wide and an even shuffle practically never
    // fails.
    constexpr int Draws = 2000;
    int unchanged = 0;
    for (int i = 0; i < Draws; ++i) {
        std::array<int, 10> order = Implementation::KeypadOrder(true);
        // A fair shuffle returns the plain order once in 10!, or 3,628,800, draws. Three or more
        // such results in 2000 would mean that hardly any shuffling takes place.
        unchanged += order == inOrder ? 1 : 0;
        ++firstPosition[order[0]];
        // Sorting comes last because it destroys the order used by the two counts above.
        // Afterwards the array must be exactly 0 to 9, so no digit is missing or repeated.
        std::sort(order.begin(), order.end());
        ASSERT_EQ(order, (std::array<int, 10>{0, 1, 2, 3, 4, 5, 6, 7, 8, 9}));
    }
    EXPECT_LT(unchanged, 3);
    for (int digit = 0; digit < 10; ++digit)
        EXPECT_NEAR(firstPosition[digit], Draws / 10, 80) << "digit " << digit;
}

TEST_F(Dialogs, PinCheckAndFilterFromTheCaller)
{
    PinEntryNormal pin("Password");
    pin.SetFieldWidth(150);
    pin.SetPinLengthRange(4, 8);
    pin.SetCharacterFilter([](unsigned char c) {
        // Stands for a caller's filter that fails. The exception has to be caught and logged, and
        // the character refused, while typing goes on with the next one.
        if (c == '!')
            throw std::runtime_error("filter broke");
        // The parameter is an unsigned char, which keeps the argument of isalnum in its valid
        // range for bytes above 127 as well.
        return std::isalnum(c) != 0;
    });
    pin.SetPinCheck([](const std::string& candidate) {
        // Asks for at least one digit. "abcd" has a permitted length and is refused by this check
        // alone, and adding the 7 satisfies it.
        return candidate.find_first_of("0123456789") != std::string::npos;
    });
    PinDialog dialog;
    dialog.SetText("Enter the password");
    dialog.AddEntry(pin);
    GuiScript script({
        [&](wxTopLevelWindow& w) {
            Type(Field(w, 0), "ab!cd");
            EXPECT_EQ(Field(w, 0)->GetValue(), "abcd") << "a failing filter must refuse";
            Click(ButtonLabelled(&w, "OK"));
            EXPECT_TRUE(static_cast<wxDialog&>(w).IsModal());
            EXPECT_EQ(ShownTip(Field(w, 0)), "A required kind of character is missing");
        },
        [&](wxTopLevelWindow& w) {
            Type(Field(w, 0), "7");
            Click(ButtonLabelled(&w, "OK"));
        },
    });
    dialog.ShowModal();
    EXPECT_TRUE(script.WaitDone());
    EXPECT_TRUE(dialog.GetResult());
    EXPECT_EQ(pin.GetPin(), "abcd7");
    // Exactly one entry, as the filter throws for the single "!" and for nothing else that is
    // typed.
    EXPECT_EQ(log->Count("2 Caught std::exception in character filter: filter broke"), 1);
    EXPECT_EQ(log->Count("3 Enforced charsets not present"), 1);
}

// Text that arrives without key presses (pasted, from an input method)
// passes the same character filter and length limit before OK is taken.
TEST_F(Dialogs, PastedTextPassesTheFilterBeforeOk)
{
    PinEntryNormal pin("PIN");
    pin.SetPinLengthRange(4, 8);
    PinDialog dialog;
    dialog.SetText("Enter the PIN");
    dialog.AddEntry(pin);
    GuiScript script({
        [&](wxTopLevelWindow& w) {
            // ChangeValue stands in for pasting: the letter gets into the field without a key
            // press, and the click on OK is the first chance to refuse it.
            Field(w, 0)->ChangeValue("12a4");
            Click(ButtonLabelled(&w, "OK"));
            EXPECT_TRUE(static_cast<wxDialog&>(w).IsModal()) << "a letter in a digits-only PIN";
            EXPECT_EQ(ShownTip(Field(w, 0)), "Character a is not allowed");
        },
        [&](wxTopLevelWindow& w) {
            // The two bytes are the UTF-8 form of one letter, and the tip must show that whole
            // letter rather than half of it. The literal is split because the digits after it
            // would otherwise be read as part of the hex escape.
            Field(w, 0)->ChangeValue(wxString::FromUTF8("12\xC3\xA9" "34"));
            Click(ButtonLabelled(&w, "OK"));
            EXPECT_TRUE(static_cast<wxDialog&>(w).IsModal());
            EXPECT_EQ(ShownTip(Field(w, 0)), "Character \xC3\xA9 is not allowed");
        },
        [&](wxTopLevelWindow& w) {
            // Five characters are within the limits of 4 to 8, so the length cannot be the reason
            // for refusing this text.
            Field(w, 0)->ChangeValue("1234\n");
            Click(ButtonLabelled(&w, "OK"));
            EXPECT_TRUE(static_cast<wxDialog&>(w).IsModal()) << "a line break";
        },
        [&](wxTopLevelWindow& w) {
            Field(w, 0)->ChangeValue("1234");
            Click(ButtonLabelled(&w, "OK"));
        },
    });
    dialog.ShowModal();
    EXPECT_TRUE(script.WaitDone());
    EXPECT_TRUE(dialog.GetResult());
    EXPECT_EQ(pin.GetPin(), "1234");
}

// Shows the same dialog three times, closing it with OK, the Enter key of the number pad and
// Cancel. Each run has to replace the result of the one before.
TEST_F(Dialogs, ChoiceDialogReturnsTheChosenIndex)
{
    ChoiceDialog dialog({"RSA 2048", "RSA 3072", "ECC P-256"});
    dialog.SetText("Which key type should sign by default?");
    dialog.SetTitle("Key type");
    {
        GuiScript script({
            [&](wxTopLevelWindow& w) {
                auto radios = DescendantsOf<wxRadioButton>(&w, "radioButton");
                ASSERT_EQ(radios.size(), 3u);
                // Nothing has been chosen yet, so the first option must be selected from the
                // start.
                EXPECT_TRUE(radios[0]->GetValue());
                EXPECT_LT(radios[0]->GetScreenPosition().y, radios[2]->GetScreenPosition().y);
                radios[2]->SetValue(true);
            },
            [&](wxTopLevelWindow& w) {
                ExpectCleanLayout(w);
                Screenshot(w, "choice-dialog.png");
            },
            [&](wxTopLevelWindow& w) {
                Click(ButtonLabelled(&w, "OK"));
            },
        });
        dialog.ShowModal();
        EXPECT_TRUE(script.WaitDone());
    }
    EXPECT_TRUE(dialog.GetResult());
    // The selection counts from zero, so the third option is 2. The log line uses the same number.
    EXPECT_EQ(dialog.GetSelection(), 2u);
    EXPECT_EQ(log->Count("4 Success. Selected index 2"), 1);
    {
        GuiScript script({
            [&](wxTopLevelWindow& w) {
                DescendantsOf<wxRadioButton>(&w, "radioButton")[1]->SetValue(true);
                wxKeyEvent enter(wxEVT_CHAR_HOOK);
                // The number pad's Enter has a key code of its own and needs a separate check
                // beside the normal Return.
                enter.m_keyCode = WXK_NUMPAD_ENTER;
                enter.SetEventObject(&w);
                w.GetEventHandler()->ProcessEvent(enter);
            },
        });
        dialog.ShowModal();
        EXPECT_TRUE(script.WaitDone());
    }
    EXPECT_TRUE(dialog.GetResult());
    EXPECT_EQ(dialog.GetSelection(), 1u);
    {
        GuiScript script({[&](wxTopLevelWindow& w) { Click(ButtonLabelled(&w, "Cancel")); }});
        dialog.ShowModal();
        EXPECT_TRUE(script.WaitDone());
    }
    EXPECT_FALSE(dialog.GetResult());
}

TEST_F(Dialogs, ActionDialogRunsActionsAndReportsTheirFailures)
{
    ActionDialog dialog;
    dialog.SetText("Your PIN has expired. Start the card manager to change it.");
    // Atomic because the actions run on the GUI thread, while the count is also read on the test's
    // thread.
    std::atomic<int> runs{0};
    // The last argument says whether the dialog closes after the action. "Count only" passes false
    // and leaves it open, which is why the step below can click both buttons in one run, with the
    // closing one last.
    dialog.AddAction("Start the card manager", [&] { ++runs; }, true);
    dialog.AddAction("Count only", [&] { ++runs; }, false);
    EXPECT_EQ(runs.load(), 0) << "adding an action must not run it";
    {
        GuiScript script({
            [&](wxTopLevelWindow& w) {
                wxButton* start = ButtonLabelled(&w, "Start the card manager");
                wxButton* ok = ButtonLabelled(&w, "OK");
                ASSERT_TRUE(start && ok);
                EXPECT_LT(start->GetScreenPosition().y, ok->GetScreenPosition().y);
                ExpectCleanLayout(w);
                Screenshot(w, "action-dialog.png");
            },
            [&](wxTopLevelWindow& w) {
                wxButton* start = ButtonLabelled(&w, "Start the card manager");
                Click(ButtonLabelled(&w, "Count only"));
                EXPECT_TRUE(static_cast<wxDialog&>(w).IsModal());
                Click(start);
            },
        });
        dialog.ShowModal();
        EXPECT_TRUE(script.WaitDone());
    }
    // One run from each of the two buttons.
    EXPECT_EQ(runs.load(), 2);
    EXPECT_FALSE(dialog.GetResult()) << "an action that closes answers false";
    EXPECT_EQ(log->Count("4 Running action with label Start the card manager"), 1) << ::testing::PrintToString(log->Lines());
    {
        // Closing with OK is the case that answers true, in contrast to the action that closed the
        // previous run.
        GuiScript script({[&](wxTopLevelWindow& w) { Click(ButtonLabelled(&w, "OK")); }});
        dialog.ShowModal();
        EXPECT_TRUE(script.WaitDone());
    }
    EXPECT_TRUE(dialog.GetResult());

    ActionDialog failing;
    failing.SetText("Failing actions");
    failing.AddAction("Throw", [] { throw std::invalid_argument("no card manager installed"); }, true);
    // Actions run on the GUI thread, where waiting for another message box on that same thread
    // could never end. The call is expected to throw GuiThreadReentryError instead of hanging.
    failing.AddAction("Call back", [] { QelCardDialogs::MessageBox("nested", "nested", Ok); }, false);
    for (const char* label : {"Throw", "Call back"}) {
        GuiScript script({[&](wxTopLevelWindow& w) { Click(ButtonLabelled(&w, label)); }});
        try {
            failing.ShowModal();
            // Reached only when ShowModal returns normally. Both actions must instead pass their
            // exception through to this thread, even the one that was not meant to close the
            // dialog.
            ADD_FAILURE() << "the action's failure did not reach the caller";
        } catch (const std::invalid_argument& e) {
            EXPECT_STREQ(e.what(), "no card manager installed");
        } catch (const GuiThreadReentryError&) {
            // The message text is not checked here, only that this exception comes from the nested
            // box and not from the other action.
            EXPECT_STREQ(label, "Call back");
        }
        EXPECT_TRUE(script.WaitDone());
        EXPECT_FALSE(failing.GetResult());
    }
    EXPECT_EQ(log->Count("2 Caught std::exception in action: no card manager installed"), 1);
    // The library still works afterwards.
    EXPECT_TRUE(IsInitialized());
    EXPECT_FALSE(failing.GetResult());
}

namespace {

// A small 24-bit Windows BMP: blue with a white stripe.
std::vector<unsigned char> MakeBmp(int width, int height)
{
    // Rows in a BMP are padded to a multiple of four bytes. A width of 64 needs 192 bytes and no
    // padding, while a width of 5 would need 15 and get 16.
    const int row = (width * 3 + 3) & ~3;
    // The 14-byte file header and the 40-byte info header make 54 bytes before the pixels. For 64
    // by 48 the total is 54 + 192 * 48 = 9270.
    const int size = 54 + row * height;
    std::vector<unsigned char> bmp(size, 0);
    // BMP numbers are stored with the lowest byte first. Writing them byte by byte gives the same
    // file on any machine.
    auto put32 = [&](int at, uint32_t v) {
        for (int i = 0; i < 4; ++i)
            bmp[at + i] = static_cast<unsigned char>(v >> (8 * i));
    };
    bmp[0] = 'B';
    bmp[1] = 'M';
    put32(2, size);
    put32(10, 54);
    put32(14, 40);
    put32(18, width);
    put32(22, height);
    // One colour plane and 24 bits per pixel. These are two-byte fields whose upper bytes are
    // already zero from the vector's initial fill.
    bmp[26] = 1;
    bmp[28] = 24;
    put32(34, row * height);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            unsigned char* p = &bmp[54 + y * row + x * 3];
            // For a height of 48 this covers the rows 21 to 27, a stripe seven pixels high around
            // the middle.
            const bool stripe = y > height / 2 - 4 && y < height / 2 + 4;
            // Pixels are stored as blue, green, red. Blue is therefore always full, and the other
            // two are added only inside the stripe to make white.
            p[0] = 255;
            p[1] = stripe ? 255 : 0;
            p[2] = stripe ? 255 : 0;
        }
    return bmp;
}

} // namespace

TEST_F(Dialogs, PinPadPromptShowsWithoutWaiting)
{
    PinPadDialog prompt;
    const std::vector<unsigned char> bmp = MakeBmp(64, 48);
    prompt.SetImage(bmp.data(), bmp.size());
    prompt.SetText("Enter the PIN on the reader's keypad.");
    prompt.SetMaxWidth(450);
    GuiScript script({
        [&](wxTopLevelWindow& w) {
            // No title was set, so the default one has to appear.
            EXPECT_EQ(w.GetTitle(), "Dialog");
            EXPECT_FALSE(w.HasFlag(wxCLOSE_BOX)) << "the prompt must not be closable";
            EXPECT_TRUE(w.HasFlag(wxSTAY_ON_TOP));
            EXPECT_FALSE(static_cast<wxDialog&>(w).IsModal());
            auto pictures = DescendantsOf<wxStaticBitmap>(&w, "staticBitmap");
            ASSERT_EQ(pictures.size(), 1u);
            EXPECT_TRUE(pictures[0]->IsShown());
            // The width of the generated picture, which shows that it was decoded and not scaled.
            EXPECT_EQ(pictures[0]->GetBitmap().GetWidth(), 64);
            wxWindow* message = Descendants(&w, "staticText").at(0);
            // The picture stands to the left of the message and must not run into it.
            EXPECT_LT(pictures[0]->GetScreenRect().GetRight(), message->GetScreenPosition().x);
            ExpectCleanLayout(w);
            Screenshot(w, "pinpad-dialog.png");
        },
    });
    prompt.Show();
    EXPECT_TRUE(script.WaitDone());
    prompt.Hide();
    // The list of top-level windows is toolkit state, so it is read on the GUI thread. After Hide
    // a single window may remain, and it must not be visible.
    EXPECT_TRUE(TheGUIThread().Call([] { return wxTopLevelWindows.GetCount() == 1 && !wxTopLevelWindows[0]->IsShown(); }));
}
