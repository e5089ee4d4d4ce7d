// Starts a program and does not wait for it: the stand-in for a
// fire-and-forget ShellExecuteEx of an executable file.
#pragma once

#include <string>
#include <vector>

namespace qelwin {

// Runs argv[0] (an absolute path; no shell, no search of PATH) with the given
// arguments in a process of its own session, detached from the caller: no
// child is left for the caller to reap. True once the program has been
// executed; false when argv is empty, argv[0] is not absolute, or the program
// cannot be executed. A non-empty `workingFolder` becomes the program's
// current folder (a folder that cannot be entered fails the start).
bool StartDetachedProcess(const std::vector<std::string>& argv, const std::string& workingFolder = std::string());

} // namespace qelwin
