// The built-in PIN-pad prompt on a private Xvfb display: screenshots are
// saved under the build folder and read back with tesseract.
#include <algorithm>
#include <cctype>
#include <csignal>
#include <cstdio>
#include <filesystem>
#include <gtest/gtest.h>
#include <string>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

#include "core/SPEDlgDefault.h"
#include "core/SPEDlgImpl.h"

using namespace Tarnel::Core;

namespace {

std::string Capture(const std::string& command)
{
    std::string out;
    if (FILE* p = popen(command.c_str(), "r")) {
        char buffer[4096];
        size_t n;
        while ((n = fread(buffer, 1, sizeof buffer, p)) > 0)
            out.append(buffer, n);
        pclose(p);
    }
    return out;
}

std::string Squeeze(const std::string& text)
{
    std::string out;
    for (char c : text)
        if (std::isalnum(static_cast<unsigned char>(c)))
            out.push_back(static_cast<char>(std::tolower(static_cast<unsigned char>(c))));
    return out;
}

// Xvfb on a display number it picks itself (-displayfd), stopped by pid.
class PrivateDisplay {
public:
    PrivateDisplay()
    {
        int fds[2];
        if (pipe(fds) != 0)
            return;
        m_pid = fork();
        if (m_pid == 0) {
            close(fds[0]);
            prctl(PR_SET_PDEATHSIG, SIGTERM);
            const std::string fd = std::to_string(fds[1]);
            execlp("Xvfb", "Xvfb", "-displayfd", fd.c_str(), "-screen", "0", "640x400x24", "-nolisten", "tcp",
                   static_cast<char*>(nullptr));
            _exit(127);
        }
        close(fds[1]);
        // Xvfb writes the number, then a newline: read up to the newline.
        std::string number;
        char c;
        while (read(fds[0], &c, 1) == 1 && c != '\n')
            number.push_back(c);
        m_readEnd = fds[0];
        if (!number.empty()) {
            m_display = ":" + number;
            setenv("DISPLAY", m_display.c_str(), 1);
        }
    }
    ~PrivateDisplay()
    {
        if (m_pid > 0) {
            kill(m_pid, SIGTERM);
            waitpid(m_pid, nullptr, 0);
        }
        if (m_readEnd >= 0)
            close(m_readEnd);
    }
    const std::string& Name() const { return m_display; }

    // Saves a PNG of the screen and returns its path.
    std::string Screenshot(const std::string& name) const
    {
        const std::string folder = std::string(QEL_BINARY_DIR) + "/core/tests/spedlg-screenshots";
        std::filesystem::create_directories(folder);
        const std::string path = folder + "/" + name + ".png";
        Capture("xwd -root -silent -display " + m_display + " | convert xwd:- " + path + " 2>&1");
        return path;
    }
    int WindowsTitled(const std::string& title) const
    {
        const std::string tree = Capture("xwininfo -root -tree -display " + m_display + " 2>/dev/null");
        int count = 0;
        for (size_t pos = tree.find(title); pos != std::string::npos; pos = tree.find(title, pos + 1))
            ++count;
        return count;
    }

private:
    pid_t m_pid = -1;
    int m_readEnd = -1;
    std::string m_display;
};

std::string Ocr(const std::string& png)
{
    const std::string big = png + ".ocr.png";
    Capture("convert " + png + " -resize 200% -colorspace Gray " + big + " 2>&1");
    return Capture("tesseract " + big + " stdout 2>/dev/null");
}

// One display and one GUI thread for the whole program: wxWidgets starts
// once per process.
struct SPEDlgDefaultFixture : ::testing::Test {
    static PrivateDisplay* s_display;
    PrivateDisplay& display = *s_display;

    static void SetUpTestSuite()
    {
        s_display = new PrivateDisplay;
        InstallDefaultSPEDlg();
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
