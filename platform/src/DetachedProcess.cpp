/*
 * Starts programs by absolute path and learns through a close-on-exec pipe whether exec worked:
 * end of file means it did, an errno value means it did not. StartDetachedProcess forks twice and
 * reaps the middle child, so the program does not stay a child of the caller. StartChildProcess
 * keeps a direct child and leaves its reaping to a thread.
 */
#include "platform/DetachedProcess.h"

#include <cerrno>
#include <fcntl.h>
#include <linux/close_range.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

extern char** environ;

namespace qelwin {

bool StartDetachedProcess(const std::vector<std::string>& argv, const std::string& workingFolder)
{
    if (argv.empty() || argv[0].empty() || argv[0][0] != '/')
        return false;
    // Everything the children need is made before forking: between fork and
    // exec only async-signal-safe calls are allowed in a threaded process.
    std::vector<char*> args;
    // The pointers lead into argv's own strings, which outlive both forks.
    for (const std::string& arg : argv)
        args.push_back(const_cast<char*>(arg.c_str()));
    args.push_back(nullptr);

    // The grandchild reports a failed exec through this pipe; a successful
    // exec closes it (close-on-exec) without a word.
    int report[2];
    if (pipe2(report, O_CLOEXEC) != 0)
        return false;
    const pid_t child = fork();
    if (child < 0) {
        close(report[0]);
        close(report[1]);
        return false;
    }
    if (child == 0) {
        close(report[0]);
        const pid_t grandchild = fork();
        if (grandchild == 0) {
            // A session of its own separates the program from the caller's controlling terminal.
            setsid();
            if (workingFolder.empty() || chdir(workingFolder.c_str()) == 0)
                execve(args[0], args.data(), environ);
            const int error = errno;
            ssize_t ignored = write(report[1], &error, sizeof error);
            (void)ignored;
            // _exit runs no exit handlers and flushes no stdio buffers copied from the parent.
            _exit(127);
        }
        // When the second fork fails nobody writes to the pipe, which would look like success;
        // status 1 tells the parent.
        _exit(grandchild < 0 ? 1 : 0);
    }
    // With its own write end still open, the parent's read would never see end of file.
    close(report[1]);
    int status = 0;
    while (waitpid(child, &status, 0) < 0 && errno == EINTR) {
    }
    int error = 0;
    ssize_t got;
    do {
        got = read(report[0], &error, sizeof error);
    } while (got < 0 && errno == EINTR);
    close(report[0]);
    return WIFEXITED(status) && WEXITSTATUS(status) == 0 && got == 0;
}

pid_t StartChildProcess(const std::vector<std::string>& argv, int input, int output,
                        std::function<void(pid_t child, int status)> ended)
{
    // Descriptors below 3 are refused because the dup2 calls in the child would overwrite them.
    if (argv.empty() || argv[0].empty() || argv[0][0] != '/' || input < 3 || output < 3)
        return -1;
    std::vector<char*> args;
    for (const std::string& arg : argv)
        args.push_back(const_cast<char*>(arg.c_str()));
    args.push_back(nullptr);
    const int null = open("/dev/null", O_WRONLY | O_CLOEXEC);
    if (null < 0)
        return -1;
    int report[2];
    if (pipe2(report, O_CLOEXEC) != 0) {
        close(null);
        return -1;
    }
    const pid_t child = fork();
    if (child == 0) {
        // Only the three standard descriptors and the report pipe (until the
        // exec closes it) stay open.
        if (dup2(input, 0) < 0 || dup2(output, 1) < 0 || dup2(null, 2) < 0 ||
            syscall(SYS_close_range, 3u, ~0u, CLOSE_RANGE_CLOEXEC) != 0) {
            const int error = errno;
            ssize_t ignored = write(report[1], &error, sizeof error);
            (void)ignored;
            _exit(127);
        }
        execve(args[0], args.data(), environ);
        const int error = errno;
        ssize_t ignored = write(report[1], &error, sizeof error);
        (void)ignored;
        _exit(127);
    }
    close(null);
    close(report[1]);
    if (child < 0) {
        close(report[0]);
        return -1;
    }
    int error = 0;
    ssize_t got;
    do {
        got = read(report[0], &error, sizeof error);
    } while (got < 0 && errno == EINTR);
    close(report[0]);
    const bool started = got == 0;
    // The thread runs after a failed exec too, so that the child is reaped, but then `ended` is
    // not called. Otherwise `ended` runs on this thread, possibly before StartChildProcess has
    // returned. A child killed by signal 9 is reported as 128 + 9 = 137.
    std::thread([child, started, ended = std::move(ended)]() {
        int status = 0;
        while (waitpid(child, &status, 0) < 0 && errno == EINTR) {
        }
        if (started && ended)
            ended(child, WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status));
    }).detach();
    return started ? child : -1;
}

} // namespace qelwin
