// Without any display the library refuses to start, cleanly.

#include "carddialogs/CardDialogs.h"
#include "carddialogs/MessageBox.h"
#include "carddialogs/ToolkitPrompts.h"
#include "platform/Prompts.h"
#include "support/CaptureLogger.h"

#include <gtest/gtest.h>

#include <wx/gdicmn.h>
#include <wx/brush.h>
#include <wx/font.h>
#include <wx/pen.h>

#include <cstdlib>

// Both tests remove the display variables and then try to start the toolkit, one directly through
// Initialize, the other through the prompt handler that starts it on demand. A failed start must
// show as a return value, one log line and no leftover toolkit objects.
TEST(NoDisplay, InitializeFailsCleanlyAndLogs)
{
    unsetenv("DISPLAY");
    unsetenv("WAYLAND_DISPLAY");
    auto* log = QelCardDialogsTest::CaptureLogger::Install();
    EXPECT_FALSE(QelCardDialogs::Initialize());
    EXPECT_FALSE(QelCardDialogs::IsInitialized());
    EXPECT_EQ(log->Count("2 Cannot initialize the GUI toolkit: no usable display"), 1);
    // Nothing of the toolkit's start outlives it.
    EXPECT_EQ(wxThePenList, nullptr);
    EXPECT_EQ(wxTheBrushList, nullptr);
    EXPECT_EQ(wxTheFontList, nullptr);
    try {
        QelCardDialogs::MessageBox("text", "caption", QelCardDialogs::Ok);
        ADD_FAILURE() << "nothing thrown";
    } catch (const std::runtime_error& e) {
        EXPECT_STREQ(e.what(), "GUI library not initialized");
    }
    QelCardDialogs::Shutdown();
}

TEST(NoDisplay, PromptsAnswerZeroAndChooseNothing)
{
    unsetenv("DISPLAY");
    unsetenv("WAYLAND_DISPLAY");
    auto* log = QelCardDialogsTest::CaptureLogger::Install();
    QelCardDialogs::ToolkitPrompts prompts;
    qelwin::SetPromptHandler(&prompts);
    EXPECT_EQ(qelwin::ShowMessageBox({u"text", u"QelSign", 0x23}), 0);
    EXPECT_EQ(qelwin::ShowMessageBox({u"text", u"QelSign", 0x10}), 0); // no second start
    std::u16string path = u"kept";
    qelwin::FileChooserRequest request;
    // The explicit length of 8 keeps the embedded nulls; without it the string would end after
    // "All".
    request.filter = std::u16string(u"All\0*.*\0", 8);
    EXPECT_FALSE(qelwin::ShowFileChooser(request, path));
    // A chooser that could not be shown leaves the caller's path as it was.
    EXPECT_EQ(path, u"kept");
    EXPECT_FALSE(QelCardDialogs::IsInitialized());
    EXPECT_EQ(log->Count("2 Cannot initialize the GUI toolkit: no usable display"), 1); // tried once
    // The handler is a pointer to the local prompts, so it is withdrawn before that object is
    // stopped and destroyed.
    qelwin::SetPromptHandler(nullptr);
    prompts.Stop();
}
