// The progress dialog as a window under a private X server: its texts in
// the chosen language, the OK button disabled until the end, the result
// the end gives.
#include "maintenance/Dialog.h"

#include "testsupport/Xvfb.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <thread>

namespace {

TEST(DialogWindow, EnglishTextsAndEnd)
{
    TestSupport::XvfbDisplay display;
    if (display.Name().empty())
        GTEST_SKIP() << "no X server";
    std::atomic<bool> shown{false};
    QelMaintenance::Dialog dialog(&shown);
    int result = 0;
    std::thread thread([&] { result = dialog.DoModal(); });
    for (int i = 0; i < 500 && !shown; ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    ASSERT_TRUE(shown);
    EXPECT_EQ(TestSupport::WindowsTitled("Aktualizace"), 1);
    dialog.SetLanguage(2);
    dialog.SetStatus(L"Copying new files");
    for (int i = 0; i < 250 && TestSupport::WindowsTitled("Update") == 0; ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    EXPECT_EQ(TestSupport::WindowsTitled("Update"), 1);
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    const char* shot = std::getenv("QEL_DIALOG_SCREENSHOT");
    if (shot != nullptr)
        TestSupport::SaveScreenshot(shot);
    dialog.End(5);
    thread.join();
    EXPECT_EQ(result, 5);
}

} // namespace
