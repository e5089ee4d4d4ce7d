// The progress dialog as a window under a private X server: its title and
// heading in the chosen language, the OK button disabled until the work has
// ended, the result the end gives; its screenshot is kept in the build tree.
#include "maintenance/Dialog.h"

#include "testsupport/ModuleDialogs.h"
#include "testsupport/Xvfb.h"
#include "testsupport/ScreenshotFolder.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <future>
#include <string>
#include <thread>

namespace {

using TestSupport::ShownDialog;

// The dialog as it is shown once `done` holds for it (bounded).
template <typename Done>
ShownDialog ShownWhen(Done done)
{
    ShownDialog shown;
    for (int i = 0; i < 250; ++i) {
        shown = TestSupport::WaitForDialog();
        if (done(shown))
            break;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return shown;
}

TEST(DialogWindow, HeadingAndDisabledOkUntilTheEnd)
{
    TestSupport::XvfbDisplay display;
    ASSERT_FALSE(display.Name().empty()) << "Xvfb did not start";
    std::atomic<bool> shown{false};
    QelMaintenance::Dialog dialog(&shown);
    std::future<int> result = std::async(std::launch::async, [&] { return dialog.DoModal(); });
    for (int i = 0; i < 500 && !shown; ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    ASSERT_TRUE(shown);

    ShownDialog czech = TestSupport::WaitForDialog();
    EXPECT_EQ(czech.title, "Aktualizace");
    EXPECT_EQ(czech.text, "Aktualizace probíhá...");
    EXPECT_EQ(czech.buttons, std::vector<std::string>{"OK"});
    EXPECT_EQ(czech.disabledButtons, std::vector<std::string>{"OK"});

    dialog.SetLanguage(2);
    dialog.SetStatus(L"Copying new files");
    ShownDialog english = ShownWhen([](const ShownDialog& each) {
        return each.title == "Update" && each.text == "Application update" && !each.captions.empty() &&
               each.captions[0] == "Copying new files";
    });
    EXPECT_EQ(english.title, "Update");
    EXPECT_EQ(english.text, "Application update");
    ASSERT_FALSE(english.captions.empty());
    EXPECT_EQ(english.captions[0], "Copying new files");
    EXPECT_EQ(english.disabledButtons, std::vector<std::string>{"OK"});
    EXPECT_EQ(TestSupport::WindowsTitled("Update"), 1);

    const std::filesystem::path shots =
        TestSupport::ScreenshotFolder(std::filesystem::path(QEL_BINARY_DIR) / "maintenance" / "screenshots");
    EXPECT_TRUE(TestSupport::Screenshot(english, (shots / "progress-dialog.png").string()));

    dialog.EnableOk();
    ShownDialog ended = ShownWhen([](const ShownDialog& each) { return each.disabledButtons.empty(); });
    EXPECT_TRUE(ended.disabledButtons.empty());
    dialog.End(5);
    ASSERT_EQ(result.wait_for(std::chrono::seconds(20)), std::future_status::ready);
    EXPECT_EQ(result.get(), 5);
}

} // namespace
