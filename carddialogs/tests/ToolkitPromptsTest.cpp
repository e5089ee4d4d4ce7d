// The process' prompts as toolkit windows on the GUI thread: message boxes
// of the MessageBoxW types answering with button ids, and the open and save
// choosers.

#include "carddialogs/CardDialogs.h"
#include "carddialogs/MessageBox.h"
#include "carddialogs/PromptStyle.h"
#include "carddialogs/ToolkitPrompts.h"
#include "platform/Prompts.h"
#include "platform/TextConv.h"
#include "support/GuiScript.h"
#include "testsupport/Xvfb.h"

#include <gtk/gtk.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>

using namespace QelCardDialogs;
using namespace QelCardDialogsTest;
using namespace TestSupport;
namespace fs = std::filesystem;
using namespace std::string_literals;

// GoogleTest takes ownership of the environment and runs its SetUp before the first test.
// Registering it in a static initialiser puts it in place before main runs the tests.
static ::testing::Environment* const xvfb = ::testing::AddGlobalTestEnvironment(new XvfbEnvironment);
// The chooser keeps its settings (last folder, sizes) in memory, not in the user's.
static const int memorySettings = setenv("GSETTINGS_BACKEND", "memory", 1);

// In the MessageBoxW types the low four bits name the button set and the next four the icon. For
// example 0x23 is set 3 (Yes, No, Cancel) with icon 0x20 (question). A set that is not offered
// gives style 0 even with a valid icon, as 0x16 shows with set 6 and the error icon.
TEST(PromptStyles, MessageBoxTypesAndAnswers)
{
    struct Case {
        uint32_t type;
        int style;
    };
    const Case cases[] = {
        {0x23, Centre | Yes | No | Cancel | IconQuestion},
        {0x10, Centre | Ok | IconError},
        {0x40, Centre | Ok | IconInformation},
        {0x41, Centre | Ok | Cancel | IconInformation},
        {0x30, Centre | Ok | IconWarning},
        {0x33, Centre | Yes | No | Cancel | IconWarning},
        {0x04, Centre | Yes | No},
        {0x02, 0}, // abort, retry, ignore: not offered
        {0x05, 0},
        {0x16, 0},
    };
    for (const Case& c : cases)
        EXPECT_EQ(Detail::PromptBoxStyle(c.type), c.style) << std::hex << c.type;
    // The answers are the Windows button ids: IDOK 1, IDCANCEL 2, IDYES 6, IDNO 7. Style 0 stands
    // for no button and stays 0.
    EXPECT_EQ(Detail::PromptBoxResult(Ok), 1);
    EXPECT_EQ(Detail::PromptBoxResult(Cancel), 2);
    EXPECT_EQ(Detail::PromptBoxResult(Yes), 6);
    EXPECT_EQ(Detail::PromptBoxResult(No), 7);
    EXPECT_EQ(Detail::PromptBoxResult(0), 0);
}

// The filter is a run of zero-terminated strings in pairs, description then pattern, and the count
// is the number of complete pairs. The wildcard joins the same strings with bars, so both
// functions must agree on where the list ends.
TEST(PromptStyles, ChooserFilters)
{
    struct Case {
        std::u16string filter;
        std::string wildcard;
        unsigned count;
    };
    // The s suffix keeps the embedded zeros; a plain literal would be cut at the first one. In the
    // "A|B" row a bar left in place would read as a field boundary, so it becomes a space in the
    // description and in the pattern. U+0301 comes out as the UTF-8 bytes CC 81, not composed with
    // the letter before it.
    const Case cases[] = {
        {u"All\0*.*\0"s, "All|*.*", 1},
        {u"Signed (*.p7s)\0*.p7s;*.p7m\0All\0*.*\0\0"s, "Signed (*.p7s)|*.p7s;*.p7m|All|*.*", 2},
        {u"Podpis\u0301\0*.p7s\0Alone\0"s, "Podpis\xCC\x81|*.p7s", 1}, // a description without its pattern
        {u"All\0*.*"s, "", 0},                                           // the pattern not ended
        {u"A|B\0*.a|*.b\0"s, "A B|*.a *.b", 1},                        // the toolkit's separator
        {u"A\0*.a\0\0B\0*.b\0"s, "A|*.a", 1},                          // the second zero ends the list
        {u""s, "", 0},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(Detail::ChooserWildcard(c.filter), c.wildcard) << c.wildcard;
        EXPECT_EQ(Detail::ChooserFilterCount(c.filter), c.count) << c.wildcard;
    }
}

namespace {

// Installs its own prompts as the process handler and gives the choosers a folder with two known
// files. Both are made anew for each test.
class ToolkitPromptsTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        qelwin::SetPromptHandler(&prompts);
        // The process id keeps test programs running at the same time out of each other's folder.
        folder = fs::temp_directory_path() / ("qel-prompts-" + std::to_string(getpid()));
        fs::create_directories(folder);
        // The temporary stream closes at the end of the statement, so the file is complete before
        // a chooser lists the folder.
        std::ofstream(folder / "a.txt") << "a";
        std::ofstream(folder / "b.p7s") << "b";
    }
    void TearDown() override
    {
        // The handler is unset before the prompts stop, so that no later request is routed to an
        // object that has stopped.
        qelwin::SetPromptHandler(nullptr);
        prompts.Stop();
        fs::remove_all(folder);
    }

    qelwin::FileChooserRequest Chooser(bool open)
    {
        qelwin::FileChooserRequest request;
        request.filter = u"Signed\0*.p7s\0All\0*.*\0"s;
        // The index counts from 1: 2 selects the "All" pair, which the open test reads back from
        // the chooser.
        request.filterIndex = 2;
        request.defaultExtension = u"p7s";
        request.title = u"Vyberte soubor";
        request.initialFolder = qelwin::WideToUtf16(folder.wstring()).value();
        request.open = open;
        // The two values differ in bit 0x1000 alone, which is set for opening.
        request.flags = open ? 0x881804 : 0x880804;
        return request;
    }

    ToolkitPrompts prompts;
    fs::path folder;
};

// On wxGTK the handle of a top-level window is its GtkWidget, so the steps can work on the GTK
// dialog beneath the wx one.
GtkWidget* Native(wxTopLevelWindow& window)
{
    return static_cast<GtkWidget*>(window.GetHandle());
}

// Filled by a script step on the GUI thread and read by the test after WaitDone. The steps hold it
// by reference, so it is declared before the script and outlives it.
struct Seen {
    bool yes = false, no = false, ok = false, cancel = false;
    GtkMessageType type = GTK_MESSAGE_OTHER;
    std::string title;
    GtkFileChooserAction action = GTK_FILE_CHOOSER_ACTION_OPEN;
    int filters = 0;
    std::string filter;
};

GuiScript::Step InspectBox(Seen& seen)
{
    return [&seen](wxTopLevelWindow& window) {
        GtkDialog* dialog = GTK_DIALOG(Native(window));
        // GTK returns null when no button carries the response, which makes this a test for the
        // button's presence.
        seen.yes = gtk_dialog_get_widget_for_response(dialog, GTK_RESPONSE_YES) != nullptr;
        seen.no = gtk_dialog_get_widget_for_response(dialog, GTK_RESPONSE_NO) != nullptr;
        seen.ok = gtk_dialog_get_widget_for_response(dialog, GTK_RESPONSE_OK) != nullptr;
        seen.cancel = gtk_dialog_get_widget_for_response(dialog, GTK_RESPONSE_CANCEL) != nullptr;
        g_object_get(Native(window), "message-type", &seen.type, nullptr);
        seen.title = gtk_window_get_title(GTK_WINDOW(Native(window)));
    };
}

// Emits the response without needing a button for it. That allows GTK_RESPONSE_DELETE_EVENT, the
// closing of the window, to be played as an answer.
GuiScript::Step Respond(GtkResponseType response)
{
    return [response](wxTopLevelWindow& window) { gtk_dialog_response(GTK_DIALOG(Native(window)), response); };
}

// Accepts the chooser's file as its OK button does; the chooser may first
// check the name in the background, so the script waits until it closed.
GuiScript::Step Accept()
{
    return [](wxTopLevelWindow& window) {
        GtkWidget* button = gtk_dialog_get_widget_for_response(GTK_DIALOG(Native(window)), GTK_RESPONSE_ACCEPT);
        // A failed assertion returns from this step alone; the script then goes on and cancels a
        // dialog that is still modal.
        ASSERT_NE(button, nullptr);
        gtk_button_clicked(GTK_BUTTON(button));
        // The window may be destroyed while the script waits. The weak reference then turns null,
        // which counts as closed.
        wxWeakRef<wxTopLevelWindow> target(&window);
        GuiScript::Current()->WaitFor([target]() {
            auto* dialog = dynamic_cast<wxDialog*>(target.get());
            return dialog == nullptr || !dialog->IsModal();
        });
    };
}

// Reads the chooser, then puts `file` into it (a name alone: typed as a new
// name) and waits until the chooser holds `expected`.
GuiScript::Step Choose(Seen& seen, const std::string& file, const std::string& expected)
{
    return [&seen, file, expected](wxTopLevelWindow& window) {
        GtkFileChooser* chooser = GTK_FILE_CHOOSER(Native(window));
        seen.title = gtk_window_get_title(GTK_WINDOW(Native(window)));
        seen.action = gtk_file_chooser_get_action(chooser);
        // The caller owns the list but not the filters in it, so the list alone is freed.
        GSList* filters = gtk_file_chooser_list_filters(chooser);
        seen.filters = static_cast<int>(g_slist_length(filters));
        g_slist_free(filters);
        if (GtkFileFilter* current = gtk_file_chooser_get_filter(chooser))
            seen.filter = gtk_file_filter_get_name(current);
        // The chooser loads its folder in the background and may drop a
        // name given before: it is given again until the chooser holds it.
        auto put = [chooser, file]() {
            if (file.find('/') == std::string::npos)
                gtk_file_chooser_set_current_name(chooser, file.c_str());
            else
                gtk_file_chooser_set_filename(chooser, file.c_str());
        };
        put();
        // Polled between pauses of the script. The raw chooser pointer stays usable because
        // RunStep polls only while the window still exists. For the name "new" the wait ends when
        // the chooser reports the full path, so its folder is set by then too.
        GuiScript::Current()->WaitFor([chooser, expected, put]() {
            // GTK returns a new string, or null while nothing is chosen; it is compared before it
            // is freed.
            gchar* now = gtk_file_chooser_get_filename(chooser);
            const bool ready = now != nullptr && expected == now;
            g_free(now);
            if (!ready)
                put();
            return ready;
        });
    };
}

} // namespace

TEST_F(ToolkitPromptsTest, MessageBoxesAnswerWithTheButtonIds)
{
    struct Case {
        uint32_t type;
        bool yes, no, ok, cancel;
        GtkMessageType icon;
        GtkResponseType answer;
        int expected;
    };
    // The last row closes a box that has just an OK button: the answer is 2, the cancel id,
    // although no Cancel button is shown.
    const Case cases[] = {
        {0x23, true, true, false, true, GTK_MESSAGE_QUESTION, GTK_RESPONSE_NO, 7},
        {0x33, true, true, false, true, GTK_MESSAGE_WARNING, GTK_RESPONSE_YES, 6},
        {0x10, false, false, true, false, GTK_MESSAGE_ERROR, GTK_RESPONSE_OK, 1},
        {0x41, false, false, true, true, GTK_MESSAGE_INFO, GTK_RESPONSE_CANCEL, 2},
        {0x30, false, false, true, false, GTK_MESSAGE_WARNING, GTK_RESPONSE_DELETE_EVENT, 2},
    };
    // Holds only while nothing earlier in this process has started the toolkit, so a test that
    // shows a prompt must not run before this one.
    EXPECT_FALSE(IsInitialized()); // the first prompt starts the GUI thread
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << "type 0x" << std::hex << c.type);
        Seen seen;
        // The script must exist before the call, which returns once the box is answered: its hook
        // catches the next window shown.
        GuiScript script({InspectBox(seen), Respond(c.answer)});
        EXPECT_EQ(qelwin::ShowMessageBox({u"Soubor ji\u017E existuje.", u"QelSign", c.type}), c.expected);
        EXPECT_TRUE(script.WaitDone());
        EXPECT_EQ(seen.yes, c.yes);
        EXPECT_EQ(seen.no, c.no);
        EXPECT_EQ(seen.ok, c.ok);
        EXPECT_EQ(seen.cancel, c.cancel);
        EXPECT_EQ(seen.type, c.icon);
        EXPECT_EQ(seen.title, "QelSign");
    }
    EXPECT_TRUE(IsInitialized());
    // Set 5 maps to style 0. No script is installed here, so a box that did appear would have
    // nobody to answer it.
    EXPECT_EQ(qelwin::ShowMessageBox({u"retry?", u"QelSign", 0x05}), 0); // shows nothing
}

TEST_F(ToolkitPromptsTest, OpenChooserTakesAnExistingFile)
{
    const std::string file = (folder / "b.p7s").string();
    Seen seen;
    // The empty last step adds one more pause after the chooser has closed, before the script
    // checks that no dialog is still modal.
    GuiScript script({Choose(seen, file, file), Accept(), [](wxTopLevelWindow&) {}});
    // Starts with a value so that the comparison below proves it was replaced.
    std::u16string path = u"kept";
    EXPECT_TRUE(qelwin::ShowFileChooser(Chooser(true), path));
    EXPECT_TRUE(script.WaitDone());
    EXPECT_EQ(path, qelwin::WideToUtf16(fs::path(file).wstring()).value());
    EXPECT_EQ(seen.title, "Vyberte soubor");
    EXPECT_EQ(seen.action, GTK_FILE_CHOOSER_ACTION_OPEN);
    EXPECT_EQ(seen.filters, 2);
    EXPECT_EQ(seen.filter, "All");
}

TEST_F(ToolkitPromptsTest, SaveChooserTakesANewNameWithTheDefaultExtension)
{
    Seen seen;
    // The name has no slash, so it is typed as a new name, and the chooser itself reports "new"
    // without an extension. The path returned is "new.p7s", so the extension is added after the
    // chooser's answer.
    GuiScript script({Choose(seen, "new", (folder / "new").string()), Accept(), [](wxTopLevelWindow&) {}});
    std::u16string path;
    EXPECT_TRUE(qelwin::ShowFileChooser(Chooser(false), path));
    EXPECT_TRUE(script.WaitDone());
    EXPECT_EQ(path, qelwin::WideToUtf16((folder / "new.p7s").wstring()).value());
    EXPECT_EQ(seen.action, GTK_FILE_CHOOSER_ACTION_SAVE);
    EXPECT_FALSE(fs::exists(folder / "new.p7s")); // choosing creates nothing
}

// Cancelling answers false and must not touch the caller's string, not even to empty it.
TEST_F(ToolkitPromptsTest, CancelledChooserLeavesThePath)
{
    GuiScript script({Respond(GTK_RESPONSE_CANCEL)});
    std::u16string path = u"kept";
    EXPECT_FALSE(qelwin::ShowFileChooser(Chooser(true), path));
    EXPECT_TRUE(script.WaitDone());
    EXPECT_EQ(path, u"kept");
}
