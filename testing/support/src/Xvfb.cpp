#include "testsupport/Xvfb.h"

#include "testsupport/Spawn.h"

#include <array>
#include <chrono>
#include <poll.h>
#include <fcntl.h>
#include <cstdio>
#include <cstdlib>
#include <csignal>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

namespace TestSupport {

namespace {

std::string RunAndRead(const std::string& command)
{
    std::string output;
    FILE* pipe = popen(command.c_str(), "r");
    if (pipe == nullptr)
        return output;
    std::array<char, 256> buffer{};
    while (std::fgets(buffer.data(), buffer.size(), pipe) != nullptr)
        output += buffer.data();
    pclose(pipe);
    return output;
}

} // namespace

XvfbDisplay::XvfbDisplay(const std::string& screen)
{
    int fds[2];
    if (pipe(fds) != 0)
        return;
    const std::string fdText = std::to_string(fds[1]);
    SpawnActions actions;
    // Nothing of the test's own output goes to the server: a test program
    // that crashes leaves it running, and it would hold the test's output
    // open (ctest then waits for the test until its time limit).
    actions.Close(fds[0]).Open(1, "/dev/null", O_WRONLY).Open(2, "/dev/null", O_WRONLY);
    // No reset when the last client goes: a reset compiles the keymap again
    // (a keymap compiler that can hold the server on a loaded machine), and
    // a test starts its programs one after another on the one server.
    m_server = Spawn({"Xvfb", "-displayfd", fdText, "-screen", "0", screen, "-nolisten", "tcp", "-noreset"}, actions);
    close(fds[1]);
    if (m_server < 0) {
        close(fds[0]);
        return;
    }
    // Xvfb writes the number, then a newline; a server that says nothing
    // within the deadline is given up.
    std::string number;
    char c = 0;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    for (;;) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
        pollfd ready{fds[0], POLLIN, 0};
        if (left.count() <= 0 || poll(&ready, 1, static_cast<int>(left.count())) <= 0)
            break;
        if (read(fds[0], &c, 1) != 1 || c == '\n')
            break;
        number += c;
    }
    close(fds[0]);
    if (c != '\n' || number.empty())
        return;
    m_name = ":" + number;
    setenv("DISPLAY", m_name.c_str(), 1);
    unsetenv("WAYLAND_DISPLAY");
    setenv("GDK_BACKEND", "x11", 1);
    setenv("NO_AT_BRIDGE", "1", 1);
    setenv("GTK_THEME", "Adwaita", 1);
}

// Xvfb ends on SIGTERM once its dispatch loop runs again; one that is held
// elsewhere (a keymap compiler it waits for on a loaded machine) is killed
// after a few seconds rather than holding the test program at its end.
XvfbDisplay::~XvfbDisplay()
{
    if (m_server <= 0)
        return;
    kill(m_server, SIGTERM);
    int status = 0;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (waitpid(m_server, &status, WNOHANG) == 0) {
        if (std::chrono::steady_clock::now() > deadline) {
            kill(m_server, SIGKILL);
            waitpid(m_server, &status, 0);
            return;
        }
        usleep(20000);
    }
}

namespace {
XvfbDisplay* environmentDisplay = nullptr;
} // namespace

const std::string& XvfbEnvironment::Display()
{
    static const std::string none;
    return environmentDisplay != nullptr ? environmentDisplay->Name() : none;
}

void XvfbEnvironment::SetUp()
{
    environmentDisplay = new XvfbDisplay(m_screen);
    ASSERT_FALSE(environmentDisplay->Name().empty()) << "Xvfb did not start or report its display";
}

void XvfbEnvironment::TearDown()
{
    delete environmentDisplay;
    environmentDisplay = nullptr;
}

namespace {

// A line of `xwininfo` output that starts with `field`, without it.
std::string InfoField(const std::string& info, const std::string& field)
{
    const std::size_t at = info.find("  " + field);
    if (at == std::string::npos)
        return std::string();
    const std::size_t start = at + 2 + field.size();
    return info.substr(start, info.find('\n', start) - start);
}

} // namespace

bool SaveScreenshot(const std::string& pngPath)
{
    const char* name = std::getenv("DISPLAY");
    const std::string display = std::string(" -display ") + (name != nullptr ? name : "");
    const std::string command = "xwd -root -silent" + display + " | convert xwd:- png:'" + pngPath + "'";
    if (std::system(command.c_str()) != 0 || ImageSize(pngPath).first == 0)
        return false;
    // Reading the root leaves the windows of another visual (the toolkit's
    // popups) black: capture each of them on its own and paste it in place.
    const std::string rootVisual = InfoField(RunAndRead("xwininfo -root" + display), "Visual: ");
    const std::string children = RunAndRead("xwininfo -root -children" + display);
    std::vector<std::string> ids;
    for (std::size_t at = 0; (at = children.find("     0x", at)) != std::string::npos; at += 5)
        ids.push_back(children.substr(at + 5, children.find(' ', at + 5) - at - 5));
    // Listed from the top of the stack down: paste the lowest first.
    for (auto it = ids.rbegin(); it != ids.rend(); ++it) {
        const std::string& id = *it;
        const std::string info = RunAndRead("xwininfo -id " + id + display);
        if (InfoField(info, "Map State: ") != "IsViewable" || InfoField(info, "Visual: ") == rootVisual)
            continue;
        const std::string x = InfoField(info, "Absolute upper-left X:  ");
        const std::string y = InfoField(info, "Absolute upper-left Y:  ");
        const std::string paste = "xwd -silent -id " + id + display + " | convert '" + pngPath +
                                  "' xwd:- -geometry +" + x + "+" + y + " -composite png:'" + pngPath + "'";
        if (std::system(paste.c_str()) != 0)
            return false;
    }
    return true;
}

std::pair<int, int> ImageSize(const std::string& pngPath)
{
    int width = 0;
    int height = 0;
    const std::string text = RunAndRead("identify -format '%w %h' '" + pngPath + "' 2>/dev/null");
    if (std::sscanf(text.c_str(), "%d %d", &width, &height) != 2)
        return {0, 0};
    return {width, height};
}

double MeanBrightness(const std::string& pngPath, int x, int y, int width, int height)
{
    const std::string geometry =
        std::to_string(width) + "x" + std::to_string(height) + "+" + std::to_string(x) + "+" + std::to_string(y);
    const std::string text = RunAndRead("convert '" + pngPath + "' -crop " + geometry +
                                        " +repage -colorspace Gray -format '%[fx:mean]' info: 2>/dev/null");
    double mean = -1;
    if (std::sscanf(text.c_str(), "%lf", &mean) != 1)
        return -1;
    return mean;
}

std::string CaptureCommand(const std::string& command)
{
    return RunAndRead(command);
}

int WindowsTitled(const std::string& title)
{
    const char* name = std::getenv("DISPLAY");
    const std::string tree =
        RunAndRead(std::string("xwininfo -root -tree -display ") + (name != nullptr ? name : "") + " 2>/dev/null");
    int count = 0;
    for (size_t pos = tree.find(title); pos != std::string::npos; pos = tree.find(title, pos + 1))
        ++count;
    return count;
}

std::string WaitForDrawnWindow(const std::string& namePattern, const std::string& shotPath, int searchSeconds)
{
    // One search at a time: a search ends early when a window it looks at
    // goes away meanwhile.
    std::string id;
    const auto searchEnd = std::chrono::steady_clock::now() + std::chrono::seconds(searchSeconds);
    while (id.empty() && std::chrono::steady_clock::now() < searchEnd) {
        id = CaptureCommand("timeout 5 xdotool search --onlyvisible --name '" + namePattern +
                            "' 2>/dev/null | head -n 1");
        while (!id.empty() && (id.back() == '\n' || id.back() == ' '))
            id.pop_back();
        if (id.empty())
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    if (id.empty())
        return id;
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (std::chrono::steady_clock::now() < end) {
        // "X=..", "Y=..", "WIDTH=..", "HEIGHT=.." one a line, read each time:
        // a window is mapped before its contents have given it its size.
        const std::string geometry = CaptureCommand("xdotool getwindowgeometry --shell " + id);
        auto field = [&geometry](const std::string& name) {
            const size_t at = geometry.find(name + "=");
            return at == std::string::npos ? 0 : std::atoi(geometry.c_str() + at + name.size() + 1);
        };
        const int x = field("X"), y = field("Y"), width = field("WIDTH"), height = field("HEIGHT");
        if (width > 0 && height > 0 && SaveScreenshot(shotPath) && MeanBrightness(shotPath, x, y, width, height) > 0.2)
            return id;
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    return std::string();
}

} // namespace TestSupport
