// The card manager program started by a test on the private X server: its
// standard output kept in a file, its end awaited with a deadline, and its
// windows found and driven with xdotool.
#pragma once

#include "testsupport/Spawn.h"
#include "testsupport/Xvfb.h"

#include <chrono>
#include <csignal>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

namespace ProgramRun {

// Standard output to `outputPath`, and standard error to `errorPath` when
// one is given.
inline pid_t Start(const std::vector<std::string>& args, const std::string& outputPath,
                   const std::string& errorPath = std::string())
{
    TestSupport::SpawnActions actions;
    actions.Open(1, outputPath, O_WRONLY | O_CREAT | O_TRUNC, 0600);
    if (!errorPath.empty())
        actions.Open(2, errorPath, O_WRONLY | O_CREAT | O_TRUNC, 0600);
    return TestSupport::Spawn(args, actions);
}

// The exit status; -2 (after killing it) when it did not end in time.
inline int WaitExit(pid_t pid, std::chrono::seconds deadline = std::chrono::seconds(40))
{
    const auto end = std::chrono::steady_clock::now() + deadline;
    while (std::chrono::steady_clock::now() < end) {
        int status = 0;
        const pid_t done = waitpid(pid, &status, WNOHANG);
        if (done == pid)
            return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
        if (done < 0)
            return -1;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    kill(pid, SIGKILL);
    waitpid(pid, nullptr, 0);
    return -2;
}

// The id of the first visible window whose name holds `title`, once it
// has been drawn (the program handles input from then on); empty when none
// came within 40 seconds (a loaded machine starts Qt slowly).
inline std::string FindWindow(const std::string& title, const std::string& shotPath)
{
    return TestSupport::WaitForDrawnWindow(title, shotPath, 40);
}

// Gives the window the keyboard, then runs each xdotool command in turn
// ("type 1234", "key Return").
inline void Keys(const std::string& windowId, const std::vector<std::string>& commands)
{
    TestSupport::CaptureCommand("xdotool windowfocus --sync " + windowId + " 2>&1");
    for (const std::string& command : commands)
        TestSupport::CaptureCommand("xdotool " + command + " 2>&1");
}

} // namespace ProgramRun
