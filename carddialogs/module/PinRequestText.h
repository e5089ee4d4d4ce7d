// The text of the card providers' PIN window: the request, the name of the
// key the caller gave on a labelled line of its own, and the program that
// asks, taken from the process itself, on the last line.
#pragma once

#include <string>

namespace QelCardPinDialog {

// At most this many characters of a caller's key name are shown.
inline constexpr size_t kShownNameLength = 64;

// A name as the window shows it (UTF-8): control and layout characters
// (line and paragraph breaks, tabs, direction marks) and stacked combining
// marks (all but the first after a character) removed, at most
// kShownNameLength characters (a longer one ends in "..."), its spaces
// unbreakable so that it stays on its line.
std::string ShownName(const std::string& name);

// The file name of the running program, shown as ShownName shows a name;
// empty when it cannot be read.
std::string AskingProgram();

// The window's text: the request, then "Key: <name>" (for a name that
// shows anything) and "Program: <program>".
std::string PinRequestText(const std::string& request, const std::string& keyName, const std::string& program);

} // namespace QelCardPinDialog
