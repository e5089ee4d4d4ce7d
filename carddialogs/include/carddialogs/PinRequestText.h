// The text of the card drivers' PIN windows: the request, the name of the
// key (or the caller's words on what the PIN is for) on a labelled line of
// its own, and the program that asks, taken from the process itself, on the
// last line.
#pragma once

#include <cstddef>
#include <string>

namespace QelCardDialogs {

// At most this many characters of a caller's text are shown.
inline constexpr size_t kShownNameLength = 64;

// A caller's text as a window shows it (UTF-8), made of letters, digits,
// punctuation (the Unicode categories L, N and P; of the symbols, only
// Latin-1's) and single spaces: everything else (controls, line breaks,
// format and direction characters, combining marks, invisible letters) is
// removed, a run of spaces becomes one, unbreakable so that the text stays
// on its line, and none leads or trails. At most kShownNameLength
// characters; a longer text ends in "...".
std::string ShownName(const std::string& name);

// The file name of the running program, shown as ShownName shows a name;
// empty when it cannot be read.
std::string AskingProgram();

// The window's text: the request, then "Key: <name>" (for a name that
// shows anything) and "Program: <program>".
std::string PinRequestText(const std::string& request, const std::string& keyName, const std::string& program);

} // namespace QelCardDialogs
