// ShellExecuteW's "open" verb: the file is handed to /usr/bin/xdg-open
// (an argument vector, no shell), which starts the desktop's program for it.
#pragma once

#include <string>

namespace qelwin {

// xdg-open's exit status once it has handed the file on (0: a program was
// started; 3: no program for the file; 4: the program failed), or -1 with
// the thread's last error set when xdg-open could not be run.
int ShellOpen(const std::string& file);

} // namespace qelwin
