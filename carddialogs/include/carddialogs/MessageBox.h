#pragma once
// The card dialogs' modal message box, shown on the GUI thread.

#include <string>

namespace QelCardDialogs {

enum MessageBoxFlags : int {
    Ok = 0x1,
    Cancel = 0x2,
    Yes = 0x4,
    No = 0x8,
    NoDefault = 0x10,
    YesDefault = 0x20,
    CancelDefault = 0x40,
    OkDefault = 0x80,
    IconWarning = 0x100,
    IconError = 0x200,
    IconQuestion = 0x400,
    IconInformation = 0x800,
    Centre = 0x1000,
    StayOnTop = 0x2000,
};

inline int operator|(MessageBoxFlags a, MessageBoxFlags b)
{
    return static_cast<int>(a) | static_cast<int>(b);
}
inline int operator|(int a, MessageBoxFlags b)
{
    return a | static_cast<int>(b);
}

// Shows the box and returns the flag of the button that closed it (Ok,
// Cancel, Yes or No). Throws std::runtime_error when the GUI thread does not
// run, std::out_of_range for a button outside these four.
int MessageBox(const std::string& message, const std::string& caption, int style,
               std::string extendedMessage = std::string());

} // namespace QelCardDialogs
