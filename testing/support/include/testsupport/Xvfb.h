// A private X server (Xvfb) for a test program, on a display number the
// server picks itself (-displayfd), so that test programs run in parallel.
// Any folder's tests that open windows link qel_test_xvfb and either
// register XvfbEnvironment with ::testing::AddGlobalTestEnvironment or own
// an XvfbDisplay. DISPLAY (and the toolkit's backend settings) point at the
// server while it runs; screenshots and window queries use the X tools
// (xwd, xwininfo) and ImageMagick.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <sys/types.h>
#include <utility>

namespace TestSupport {

class XvfbDisplay {
public:
    // `screen` as Xvfb's -screen 0 argument, e.g. "1024x768x24".
    explicit XvfbDisplay(const std::string& screen = "1024x768x24");
    ~XvfbDisplay();
    XvfbDisplay(const XvfbDisplay&) = delete;
    XvfbDisplay& operator=(const XvfbDisplay&) = delete;

    // ":N", empty when the server did not start.
    const std::string& Name() const { return m_name; }

private:
    pid_t m_server = -1;
    std::string m_name;
};

// One display for the whole test program.
class XvfbEnvironment : public ::testing::Environment {
public:
    explicit XvfbEnvironment(std::string screen = "1024x768x24") : m_screen(std::move(screen)) {}
    void SetUp() override;
    void TearDown() override;

    static const std::string& Display();

private:
    std::string m_screen;
};

// Output of a shell command line made by the test.
std::string CaptureCommand(const std::string& command);

// Saves the whole screen of DISPLAY as a PNG file (xwd piped into
// ImageMagick); true when the file was written.
bool SaveScreenshot(const std::string& pngPath);

// Width and height of a PNG file, {0, 0} when unreadable.
std::pair<int, int> ImageSize(const std::string& pngPath);

// Mean brightness (0..1) of a rectangle of a PNG file; -1 on failure.
double MeanBrightness(const std::string& pngPath, int x, int y, int width, int height);

// The id of the first visible window whose name matches `namePattern`
// (an xdotool pattern), once it has been drawn: the screen is saved to
// `shotPath` until the window's rectangle is no longer black. Empty when no
// window came within `searchSeconds` or it was not drawn within 20 seconds.
std::string WaitForDrawnWindow(const std::string& namePattern, const std::string& shotPath, int searchSeconds);

// How many windows on DISPLAY have `title` in their name.
int WindowsTitled(const std::string& title);

} // namespace TestSupport
