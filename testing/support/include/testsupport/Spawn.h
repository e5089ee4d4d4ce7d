// Programs started from an argument vector (no shell) by tests of any folder
// (link qel_test_spawn): what the child's descriptors and folder become, the
// start itself, and the wait for its exit status.
#pragma once

#include <fcntl.h>
#include <spawn.h>
#include <sys/types.h>
#include <sys/wait.h>

#include <string>
#include <vector>

extern char** environ;

namespace TestSupport {

// The changes the child makes before the program runs, in the order given.
class SpawnActions {
public:
    SpawnActions() { posix_spawn_file_actions_init(&m_actions); }
    ~SpawnActions() { posix_spawn_file_actions_destroy(&m_actions); }
    SpawnActions(const SpawnActions&) = delete;
    SpawnActions& operator=(const SpawnActions&) = delete;

    SpawnActions& Open(int fd, const std::string& path, int flags, mode_t mode = 0)
    {
        posix_spawn_file_actions_addopen(&m_actions, fd, path.c_str(), flags, mode);
        return *this;
    }
    SpawnActions& Dup(int from, int to)
    {
        posix_spawn_file_actions_adddup2(&m_actions, from, to);
        return *this;
    }
    SpawnActions& Close(int fd)
    {
        posix_spawn_file_actions_addclose(&m_actions, fd);
        return *this;
    }
    SpawnActions& ChangeFolder(const std::string& folder)
    {
        posix_spawn_file_actions_addchdir_np(&m_actions, folder.c_str());
        return *this;
    }
    const posix_spawn_file_actions_t* Get() const { return &m_actions; }

private:
    posix_spawn_file_actions_t m_actions;
};

// Starts args[0] (a path, or a name looked up in PATH) with the argument
// vector `args` and this process' environment; the child's id, or -1 when it
// could not be started.
inline pid_t Spawn(std::vector<std::string> args, const SpawnActions& actions = SpawnActions())
{
    if (args.empty())
        return -1;
    std::vector<char*> argv;
    for (std::string& arg : args)
        argv.push_back(arg.data());
    argv.push_back(nullptr);
    pid_t pid = -1;
    if (posix_spawnp(&pid, argv[0], actions.Get(), nullptr, argv.data(), environ) != 0)
        return -1;
    return pid;
}

// Waits for the child; its exit status, -1 when it did not exit normally.
inline int WaitExitStatus(pid_t pid)
{
    int status = 0;
    if (pid < 0 || waitpid(pid, &status, 0) != pid || !WIFEXITED(status))
        return -1;
    return WEXITSTATUS(status);
}

} // namespace TestSupport
