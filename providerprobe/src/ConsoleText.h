// Console output in the locale's character set.
#pragma once

#include <string>

namespace qelprobe {

// Sets the program's locale from the environment.
void UseConsoleLocale();
// Writes UTF-8 text converted to the locale's character set (characters it
// lacks become "?").
void PrintConsole(const std::string& utf8);

} // namespace qelprobe
