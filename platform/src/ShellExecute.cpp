/*
 * Opens a file with the desktop's xdg-open and waits for it to end, giving its exit code, or -1
 * with the last error set when it could not be started or did not exit normally.
 */
#include "platform/ShellExecute.h"

#include "platform/LastError.h"

#include <spawn.h>
#include <sys/wait.h>

#include <cerrno>
#include <vector>

extern char** environ;

namespace qelwin {

int ShellOpen(const std::string& file)
{
    std::vector<char*> argv = {const_cast<char*>("xdg-open"), const_cast<char*>(file.c_str()), nullptr};
    pid_t pid = 0;
    const int spawned = posix_spawn(&pid, "/usr/bin/xdg-open", nullptr, nullptr, argv.data(), environ);
    if (spawned != 0) {
        SetLastErrorFromErrno(spawned);
        return -1;
    }
    int wait = 0;
    pid_t done = 0;
    // A signal may interrupt the wait; asking again keeps the exit status.
    do
        done = waitpid(pid, &wait, 0);
    while (done < 0 && errno == EINTR);
    if (done != pid || !WIFEXITED(wait)) {
        SetLastErrorFromErrno(done < 0 ? errno : ECHILD);
        return -1;
    }
    return WEXITSTATUS(wait);
}

} // namespace qelwin
