// The built-in PIN-pad prompt on a private Xvfb display: screenshots are
// saved under the build folder and read back with tesseract.
#include <algorithm>
#include <cctype>
#include <cstdio>
#include <filesystem>
#include <gtest/gtest.h>
#include <string>
#include <thread>
#include <vector>

#include "carddialogs/CardDialogs.h"
#include "carddialogs/GUIThread.h"
#include "core/SPEDlgDefault.h"
#include "core/SPEDlgImpl.h"
#include "testsupport/Xvfb.h"
#include "testsupport/ScreenshotFolder.h"

using namespace Tarnel::Core;

namespace {

using TestSupport::CaptureCommand;

std::string Squeeze(const std::string& text)
{
    std::string out;
    for (char c : text)
        if (std::isalnum(static_cast<unsigned char>(c)))
            out.push_back(static_cast<char>(std::tolower(static_cast<unsigned char>(c))));
    return out;
}

// The private display and what the tests ask of it.
class PrivateDisplay {
public:
    const std::string& Name() const { return m_xvfb.Name(); }

    // Saves a PNG of the screen and returns its path.
    std::string Screenshot(const std::string& name) const
    {
        const std::string path =
            (TestSupport::ScreenshotFolder(std::string(QEL_BINARY_DIR) + "/core/tests/spedlg-screenshots") /
             (name + ".png"))
                .string();
        TestSupport::SaveScreenshot(path);
        return path;
    }
    int WindowsTitled(const std::string& title) const { return TestSupport::WindowsTitled(title); }

private:
    TestSupport::XvfbDisplay m_xvfb{"640x400x24"};
};

std::string Ocr(const std::string& png)
{
    const std::string big = png + ".ocr.png";
    CaptureCommand("convert " + png + " -resize 200% -colorspace Gray " + big + " 2>&1");
    return CaptureCommand("OMP_THREAD_LIMIT=1 tesseract " + big + " stdout 2>/dev/null");
}

// One display and one GUI thread for the whole program: wxWidgets starts
// once per process.
struct SPEDlgDefaultFixture : ::testing::Test {
    static PrivateDisplay* s_display;
    PrivateDisplay& display = *s_display;

    static void SetUpTestSuite()
    {
        // Nothing is installed: linking the prompt makes it the built-in one.
        s_display = new PrivateDisplay;
    }
    static void TearDownTestSuite()
    {
        SPEDlgDefault::Instance().Shutdown();
        delete s_display;
        s_display = nullptr;
    }
    void SetUp() override
    {
        ASSERT_FALSE(display.Name().empty()) << "Xvfb did not start";
        SetSPEDlgImpl(nullptr);
    }
    static void Settle() { std::this_thread::sleep_for(std::chrono::milliseconds(700)); }
    // Waits (at most 15 s, for loaded machines) until the prompt windows on
    // the display number `count`, then lets the window finish drawing.
    void WaitForPrompts(int count)
    {
        for (int i = 0; i < 150 && display.WindowsTitled("TarnelCSP - SPE [") != count; ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
        Settle();
    }
};
PrivateDisplay* SPEDlgDefaultFixture::s_display = nullptr;

} // namespace

TEST_F(SPEDlgDefaultFixture, ScreenshotShowsThePromptOfTheTypeAsked)
{
    struct Case {
        int type;
        std::vector<std::string> words;
    };
    const Case cases[] = {
        {4, {"enternewpin", "greenbutton"}},
        {2, {"qualifiedelectronicsignature"}},
        {12, {"enterpinonkeyboard", "redbutton"}},
    };
    for (const Case& tc : cases) {
        SCOPED_TRACE("type " + std::to_string(tc.type));
        SPEDlgShow(tc.type, 0, nullptr);
        WaitForPrompts(1);
        EXPECT_EQ(SPEDlgDefault::Instance().ShownText(), SPEDlgPromptText(tc.type, 0));
        EXPECT_EQ(SPEDlgDefault::Instance().QualifiedMarkShown(), tc.type == 2);
        EXPECT_EQ(display.WindowsTitled("TarnelCSP - SPE ["), 1);
        const std::string shot = display.Screenshot("prompt-type-" + std::to_string(tc.type));
        const std::string text = Squeeze(Ocr(shot));
        for (const std::string& word : tc.words)
            EXPECT_NE(text.find(word), std::string::npos) << "'" << word << "' not read in " << shot << ": " << text;
        SPEDlgHide();
        WaitForPrompts(0);
        EXPECT_EQ(display.WindowsTitled("TarnelCSP - SPE ["), 0);
    }
}

// The prompt and the card dialogs share one GUI thread: the prompt shows
// while the card dialogs run, their calls still work, and it shows again
// after they stopped.
TEST_F(SPEDlgDefaultFixture, LivesBesideTheCardDialogs)
{
    SPEDlgDefault::Instance().Shutdown();
    ASSERT_TRUE(QelCardDialogs::Initialize());
    SPEDlgShow(0, 0, nullptr);
    WaitForPrompts(1);
    EXPECT_EQ(display.WindowsTitled("TarnelCSP - SPE ["), 1);
    EXPECT_EQ(QelCardDialogs::TheGUIThread().Call([] { return 5; }), 5);
    SPEDlgHide();
    WaitForPrompts(0);
    EXPECT_EQ(display.WindowsTitled("TarnelCSP - SPE ["), 0);
    QelCardDialogs::Shutdown();
    EXPECT_FALSE(QelCardDialogs::IsInitialized());

    SPEDlgShow(1, 0, nullptr);
    WaitForPrompts(1);
    EXPECT_EQ(display.WindowsTitled("TarnelCSP - SPE ["), 1) << "the prompt starts the GUI thread again";
    SPEDlgHide();
    WaitForPrompts(0);
}

TEST_F(SPEDlgDefaultFixture, NestedShowAndHideShowOnePrompt)
{
    SPEDlgShow(0, 103, nullptr);
    SPEDlgShow(4, 0, nullptr);
    WaitForPrompts(1);
    EXPECT_EQ(display.WindowsTitled("TarnelCSP - SPE ["), 1);
    EXPECT_EQ(SPEDlgDefault::Instance().ShownText(), SPEDlgPromptText(0, 0)) << "the outer prompt stays";
    EXPECT_EQ(SPEDlgDefault::Instance().ImageId(), 103);
    display.Screenshot("prompt-nested");
    SPEDlgHide();
    Settle();
    EXPECT_EQ(display.WindowsTitled("TarnelCSP - SPE ["), 1) << "the inner hide keeps the prompt";
    SPEDlgHide();
    WaitForPrompts(0);
    EXPECT_EQ(display.WindowsTitled("TarnelCSP - SPE ["), 0);
    SPEDlgHide(); // unpaired: ignored
    SPEDlgShow(1, 0, nullptr);
    WaitForPrompts(1);
    EXPECT_EQ(display.WindowsTitled("TarnelCSP - SPE ["), 1);
    EXPECT_EQ(SPEDlgDefault::Instance().ImageId(), 103) << "image 0 keeps the last image";
    SPEDlgHide();
}
