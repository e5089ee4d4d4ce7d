// The message box: style translation, the native box it shows, and the
// button results.

#include "MessageBoxStyle.h"
#include "carddialogs/CardDialogs.h"
#include "carddialogs/MessageBox.h"
#include "support/GuiScript.h"
#include "testsupport/Xvfb.h"
#include "testsupport/ScreenshotFolder.h"

#include <wx/msgdlg.h>

#include <gtk/gtk.h>

#include <gtest/gtest.h>

#include <filesystem>

using namespace QelCardDialogs;
using namespace QelCardDialogsTest;
using namespace TestSupport;
namespace fs = std::filesystem;

// Checks the message box in two layers: first the plain translation of style bits and button ids,
// then real GTK boxes on the Xvfb display. The fixture starts and stops the toolkit around each
// windowed test. There the test builds a GuiScript before it calls MessageBox, because that call
// returns only once the box has been answered. The script's first step copies the native dialog's
// state into a Shown, the second sends the response, and the test compares both the copy and the
// returned flag.
static ::testing::Environment* const xvfb = ::testing::AddGlobalTestEnvironment(new XvfbEnvironment);

TEST(MessageBoxStyle, EveryFlagMapsToItsToolkitBits)
{
    struct Case {
        int style;
        long toolkit;
    };
    // Yes, No and both together give the same bits because the toolkit only has the pair wxYES_NO.
    // YesDefault and OkDefault give 0, as the first button is the toolkit's default anyway. The
    // raw hexadecimal rows are combined styles: 0x2201 becomes an OK box with the error icon that
    // stays on top.
    const Case cases[] = {
        {Ok, wxOK},
        {Cancel, wxCANCEL},
        {Yes, wxYES_NO},
        {No, wxYES_NO},
        {Yes | No, wxYES_NO},
        {NoDefault, wxNO_DEFAULT},
        {YesDefault, 0},
        {CancelDefault, wxCANCEL_DEFAULT},
        {OkDefault, 0},
        {IconWarning, wxICON_EXCLAMATION},
        {IconError, wxICON_HAND},
        {IconQuestion, wxICON_QUESTION},
        {IconInformation, wxICON_INFORMATION},
        {Centre, wxCENTRE},
        {StayOnTop, wxSTAY_ON_TOP},
        {0x242C, wxSTAY_ON_TOP | wxICON_QUESTION | wxYES_NO},
        {0x210C, wxICON_EXCLAMATION | wxYES_NO | wxSTAY_ON_TOP},
        {0x2201, wxICON_HAND | wxOK | wxSTAY_ON_TOP},
        {0x4000 | 0x10000 | Ok, wxOK}, // unknown bits are ignored
        {0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << "style 0x" << std::hex << c.style);
        EXPECT_EQ(Detail::ToolkitMessageBoxStyle(c.style), c.toolkit);
    }
}

TEST(MessageBoxStyle, ResultsOfTheFourButtons)
{
    // The four results are separate bits, 1, 2, 4 and 8, so that they match the style flags of the
    // buttons.
    EXPECT_EQ(Detail::MessageBoxResult(5100), 1);
    EXPECT_EQ(Detail::MessageBoxResult(5101), 2);
    EXPECT_EQ(Detail::MessageBoxResult(5103), 4);
    EXPECT_EQ(Detail::MessageBoxResult(5104), 8);
    // 5102 lies between accepted ids, so a plain range check from 5100 to 5104 would not pass
    // here.
    EXPECT_THROW(Detail::MessageBoxResult(5102), std::out_of_range);
    EXPECT_THROW(Detail::MessageBoxResult(0), std::out_of_range);
}

namespace {

// The defaults match no row of the table below: a step that never ran leaves GTK_MESSAGE_OTHER and
// empty texts, and the comparisons fail.
struct Shown {
    bool yes = false, no = false, ok = false, cancel = false;
    GtkMessageType type = GTK_MESSAGE_OTHER;
    long style = 0;
    std::string message, caption, extended;
};

// Reads what the native box shows and takes its screenshot.
GuiScript::Step Inspect(Shown& shown, ScreenshotTaker& shooter, const std::string& shot)
{
    // The step runs after Inspect has returned. The shot name is therefore copied, since the
    // argument may be a temporary made from a char pointer, while shown and shooter are references
    // that must outlive the script.
    return [&shown, &shooter, shot](wxTopLevelWindow& window) {
        auto* box = dynamic_cast<wxMessageDialog*>(&window);
        // A failed ASSERT returns from this lambda only, not from the test; the fields not yet
        // read keep their defaults.
        ASSERT_NE(box, nullptr);
        GtkWidget* native = static_cast<GtkWidget*>(box->GetHandle());
        ASSERT_NE(native, nullptr);
        GtkDialog* dialog = GTK_DIALOG(native);
        // GTK returns null when no button carries the response, so this tests which buttons exist,
        // whatever their labels say.
        shown.yes = gtk_dialog_get_widget_for_response(dialog, GTK_RESPONSE_YES) != nullptr;
        shown.no = gtk_dialog_get_widget_for_response(dialog, GTK_RESPONSE_NO) != nullptr;
        shown.ok = gtk_dialog_get_widget_for_response(dialog, GTK_RESPONSE_OK) != nullptr;
        shown.cancel = gtk_dialog_get_widget_for_response(dialog, GTK_RESPONSE_CANCEL) != nullptr;
        g_object_get(native, "message-type", &shown.type, nullptr);
        shown.style = box->GetMessageDialogStyle();
        shown.message = box->GetMessage().utf8_string();
        // Copied at once, because GTK owns the title string and the window is gone when the test
        // compares it.
        shown.caption = std::string(gtk_window_get_title(GTK_WINDOW(native)));
        shown.extended = box->GetExtendedMessage().utf8_string();
        if (!shot.empty()) {
            const fs::path shots =
                TestSupport::ScreenshotFolder(fs::path(QEL_BINARY_DIR) / "carddialogs" / "screenshots");
            int x = 0, y = 0;
            // The origin is in root window coordinates; with the allocated size it gives the
            // screen rectangle to capture.
            gdk_window_get_origin(gtk_widget_get_window(native), &x, &y);
            const int width = gtk_widget_get_allocated_width(native);
            const int height = gtk_widget_get_allocated_height(native);
            // Catches a box that has not been laid out yet, whose picture would be worthless.
            EXPECT_GT(width, 100);
            // Without a window manager the native box may sit in the corner.
            shooter.Take((shots / shot).string(), {wxRect(x, y, width, height)}, false);
        }
    };
}

GuiScript::Step Answer(GtkResponseType response)
{
    // Sends the response directly instead of clicking a button, so a test can also send one for
    // which the box has no button.
    return [response](wxTopLevelWindow& window) {
        gtk_dialog_response(GTK_DIALOG(static_cast<GtkWidget*>(window.GetHandle())), response);
    };
}

class MessageBoxes : public ::testing::Test {
protected:
    // A fatal failure here skips the test body, but TearDown still runs.
    void SetUp() override { ASSERT_TRUE(Initialize()); }
    void TearDown() override
    {
        // The outstanding screenshot work is joined first, while the toolkit is still up.
        shooter.JoinAll();
        Shutdown();
    }
    ScreenshotTaker shooter;
};

} // namespace

TEST_F(MessageBoxes, StylesShowTheirButtonsAndIconsAndAnswerWithTheirFlag)
{
    struct Case {
        const char* name;
        int style;
        bool yes, no, ok, cancel;
        GtkMessageType type;
        GtkResponseType answer;
        int expected;
        const char* shot;
    };
    // The question style comes twice to try both of its answers. Yes alone still shows a No
    // button, since both flags map to the pair. An empty shot means no picture.
    const Case cases[] = {
        {"question Yes", 0x242C, true, true, false, false, GTK_MESSAGE_QUESTION, GTK_RESPONSE_YES, Yes,
         "messagebox-question.png"},
        {"question No", 0x242C, true, true, false, false, GTK_MESSAGE_QUESTION, GTK_RESPONSE_NO, No, ""},
        {"warning", 0x210C, true, true, false, false, GTK_MESSAGE_WARNING, GTK_RESPONSE_NO, No,
         "messagebox-warning.png"},
        {"error", 0x2201, false, false, true, false, GTK_MESSAGE_ERROR, GTK_RESPONSE_OK, Ok, "messagebox-error.png"},
        {"Yes alone", Yes, true, true, false, false, GTK_MESSAGE_QUESTION, GTK_RESPONSE_YES, Yes, ""},
        {"OK and Cancel", Ok | Cancel | IconInformation, false, false, true, true, GTK_MESSAGE_INFO,
         GTK_RESPONSE_CANCEL, Cancel, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Shown shown;
        // Must exist before MessageBox blocks this thread, and is declared after shown so that it
        // is destroyed before it.
        GuiScript script({Inspect(shown, shooter, c.shot), Answer(c.answer)});
        EXPECT_EQ(MessageBox("The PIN is wrong. Two attempts remain.", "Tarnel card", c.style), c.expected);
        // The box has returned, but the script may still be finishing; shown is read only after
        // this wait.
        EXPECT_TRUE(script.WaitDone());
        EXPECT_EQ(shown.yes, c.yes);
        EXPECT_EQ(shown.no, c.no);
        EXPECT_EQ(shown.ok, c.ok);
        EXPECT_EQ(shown.cancel, c.cancel);
        // GTK shows a Yes/No box without an icon flag as a question.
        EXPECT_EQ(shown.type, c.type);
        // Compares this one bit and leaves the rest of the style out: 0x242C must have it, Yes
        // alone must not.
        EXPECT_EQ(shown.style & wxSTAY_ON_TOP, (c.style & StayOnTop) ? wxSTAY_ON_TOP : 0);
        EXPECT_EQ(shown.message, "The PIN is wrong. Two attempts remain.");
        EXPECT_EQ(shown.caption, "Tarnel card");
        EXPECT_EQ(shown.extended, "");
    }
}

TEST_F(MessageBoxes, ExtendedMessageAndUtf8Texts)
{
    Shown shown;
    GuiScript script({Inspect(shown, shooter, "messagebox-extended.png"), Answer(GTK_RESPONSE_OK)});
    // The accented letters and the dash must survive the conversion to the toolkit's strings and
    // back. The fourth argument is the extended text, which stays empty when left out, as the test
    // above checks.
    EXPECT_EQ(MessageBox("Zadaný PIN je chybný.", "Karta Tarnel – chyba", IconError | Ok, "Zbývají dva pokusy."),
              Ok);
    EXPECT_TRUE(script.WaitDone());
    EXPECT_EQ(shown.message, "Zadaný PIN je chybný.");
    EXPECT_EQ(shown.caption, "Karta Tarnel – chyba");
    EXPECT_EQ(shown.extended, "Zbývají dva pokusy.");
}

TEST_F(MessageBoxes, ClosingWithoutAButtonOfTheTableIsAnError)
{
    Shown shown;
    // No button of this box has the help response, so the result lookup finds no entry and its
    // exception reaches the caller of MessageBox.
    GuiScript script({Inspect(shown, shooter, ""), Answer(GTK_RESPONSE_HELP)});
    EXPECT_THROW(MessageBox("text", "caption", Ok), std::out_of_range);
    EXPECT_TRUE(script.WaitDone());
    // The exception must not take the toolkit down with it.
    EXPECT_TRUE(IsInitialized());
}
