#include "agent/ProgressDialog.h"

#include <carddialogs/GUIThread.h>
#include <testsupport/Xvfb.h>

#include <wx/toplevel.h>

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <functional>
#include <string>
#include <thread>

using namespace QelREVOduroruVodu;
using namespace std::chrono_literals;

namespace {

const char kCaption[] = "Qel REVOduroruVodu upgrade";

bool WaitUntil(const std::function<bool()>& done)
{
    const auto end = std::chrono::steady_clock::now() + 10s;
    while (!done()) {
        if (std::chrono::steady_clock::now() > end)
            return false;
        std::this_thread::sleep_for(50ms);
    }
    return true;
}

// Mean brightness of the gauge's columns from `from` to `to` (fractions of
// its width) in the screenshot.
double Columns(const std::string& shot, const int area[4], double from, double to)
{
    return TestSupport::MeanBrightness(shot, area[0] + static_cast<int>(area[2] * from), area[1],
                                       static_cast<int>(area[2] * (to - from)), area[3]);
}

} // namespace

TEST(ProgressDialog, TheWaitForAWindowThatNeverShowsEnds)
{
    ProgressDialog dialog; // never started
    EXPECT_FALSE(dialog.WaitReady(50ms));
    dialog.SetPosition(50); // not ready: nothing to do
    dialog.Close();
    dialog.WaitEnd();
}

TEST(ProgressDialog, HalfAGaugeAtFiftyCaptionTextAndNoClosing)
{
    TestSupport::XvfbDisplay display;
    ASSERT_FALSE(display.Name().empty());
    ProgressDialog& dialog = TheProgressDialog();
    ASSERT_TRUE(dialog.Start());
    ASSERT_TRUE(dialog.WaitReady(10s));
    dialog.ResetProgressRange();
    dialog.SetCaption(L"Qel REVOduroruVodu upgrade");
    dialog.SetDownloadingText();
    ASSERT_TRUE(WaitUntil([] { return TestSupport::WindowsTitled(kCaption) == 1; }));
    int area[4];
    dialog.GaugeArea(area);
    ASSERT_GT(area[2], 100);
    const std::string folder = std::filesystem::temp_directory_path() / ("progress-" + std::to_string(getpid()));
    std::filesystem::create_directories(folder);
    const std::string empty = folder + "/empty.png";
    const std::string half = folder + "/half.png";
    ASSERT_TRUE(TestSupport::SaveScreenshot(empty));
    // An empty gauge looks the same on both sides.
    EXPECT_NEAR(Columns(empty, area, 0.05, 0.45), Columns(empty, area, 0.55, 0.95), 0.01);

    dialog.SetPosition(50);
    // Filled up to the middle: the left half differs from the right one, each
    // half is even, and the change lies at the middle.
    double left = 0, right = 0;
    EXPECT_TRUE(WaitUntil([&] {
        if (!TestSupport::SaveScreenshot(half))
            return false;
        left = Columns(half, area, 0.05, 0.45);
        right = Columns(half, area, 0.55, 0.95);
        return std::abs(left - right) > 0.03;
    })) << left << " " << right;
    EXPECT_NEAR(Columns(half, area, 0.40, 0.48), left, 0.01);
    EXPECT_NEAR(Columns(half, area, 0.52, 0.60), right, 0.01);
    EXPECT_NEAR(Columns(half, area, 0.55, 0.95), Columns(empty, area, 0.55, 0.95), 0.01);
    const std::string text = TestSupport::CaptureCommand(
        "convert '" + half + "' -crop " + std::to_string(area[2]) + "x60+" + std::to_string(area[0]) + "+" +
        std::to_string(area[1] - 50) + " -resize 300% '" + folder + "/text.png' && OMP_THREAD_LIMIT=1 tesseract '" + folder +
        "/text.png' stdout 2>/dev/null");
    EXPECT_NE(text.find("Downloading upgrade files."), std::string::npos) << text;

    // A request to close the window, as the window manager makes it, is refused.
    QelCardDialogs::TheGUIThread().Call([] {
        for (wxWindow* window : wxTopLevelWindows)
            window->Close();
    });
    std::this_thread::sleep_for(200ms);
    EXPECT_EQ(TestSupport::WindowsTitled(kCaption), 1);
    EXPECT_TRUE(dialog.IsReady());

    dialog.Close();
    EXPECT_FALSE(dialog.IsReady());
    dialog.WaitEnd();
    EXPECT_EQ(TestSupport::WindowsTitled(kCaption), 0);
    std::filesystem::remove_all(folder);
}
