// Without any display the library refuses to start, cleanly.

#include "carddialogs/CardDialogs.h"
#include "carddialogs/MessageBox.h"
#include "support/CaptureLogger.h"

#include <gtest/gtest.h>

#include <cstdlib>

TEST(NoDisplay, InitializeFailsCleanlyAndLogs)
{
    unsetenv("DISPLAY");
    unsetenv("WAYLAND_DISPLAY");
    auto* log = QelCardDialogsTest::CaptureLogger::Install();
    EXPECT_FALSE(QelCardDialogs::Initialize());
    EXPECT_FALSE(QelCardDialogs::IsInitialized());
    EXPECT_EQ(log->Count("2 Cannot initialize the GUI toolkit: no usable display"), 1);
    try {
        QelCardDialogs::MessageBox("text", "caption", QelCardDialogs::Ok);
        ADD_FAILURE() << "nothing thrown";
    } catch (const std::runtime_error& e) {
        EXPECT_STREQ(e.what(), "GUI library not initialized");
    }
    QelCardDialogs::Shutdown();
}
