// Starts a program and does not wait for it: the stand-in for a
// fire-and-forget ShellExecuteEx of an executable file, and for a
// CreateProcess of a child on the caller's pipes.
#pragma once

#include <functional>
#include <string>
#include <vector>
#include <sys/types.h>

namespace qelwin {

// Runs argv[0] (an absolute path; no shell, no search of PATH) with the given
// arguments in a process of its own session, detached from the caller: no
// child is left for the caller to reap. True once the program has been
// executed; false when argv is empty, argv[0] is not absolute, or the program
// cannot be executed. A non-empty `workingFolder` becomes the program's
// current folder (a folder that cannot be entered fails the start).
bool StartDetachedProcess(const std::vector<std::string>& argv, const std::string& workingFolder = std::string());

// Runs argv[0] (an absolute path; no shell, no search of PATH) as a direct
// child of the caller, with standard input on `input`, standard output on
// `output` (descriptors 3 and above), standard error on /dev/null and no
// other descriptor of the caller. A thread of the caller reaps the child
// when it ends and hands `ended` (if set) its id and exit status, or 128 + the
// signal that ended it. The child's process id once the program has been
// executed; -1 when argv is empty, argv[0] is not absolute, a descriptor is
// below 3, or the program cannot be executed.
pid_t StartChildProcess(const std::vector<std::string>& argv, int input, int output,
                        std::function<void(pid_t child, int status)> ended = {});

} // namespace qelwin
