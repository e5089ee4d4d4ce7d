// The card providers' PIN window ("Card PIN", the card dialogs' PIN dialog)
// answered as a user would on the private X server: the PIN typed with
// xdotool and Return, or Escape.
#pragma once

#include "testsupport/Xvfb.h"

#include <string>

namespace TestSupport {

// Waits (20 s at most) for the window, then types `keys` and Return into it,
// or presses Escape for "Escape". False when no window came.
inline bool AnswerPinWindow(const std::string& keys)
{
    const std::string found = CaptureCommand(
        "timeout 20 xdotool search --sync --onlyvisible --name '^Card PIN$' 2>/dev/null | head -n 1");
    if (found.empty())
        return false;
    const std::string window = found.substr(0, found.find('\n'));
    CaptureCommand("xdotool windowfocus --sync " + window + " 2>&1");
    if (keys == "Escape")
        CaptureCommand("xdotool key --clearmodifiers Escape 2>&1");
    else
        CaptureCommand("xdotool type --delay 20 '" + keys + "' 2>&1; xdotool key Return 2>&1");
    return true;
}

} // namespace TestSupport
