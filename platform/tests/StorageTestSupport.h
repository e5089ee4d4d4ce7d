// Test support for the registry and certificate-store tests: a private
// folder that stands in for ProgramData and the user's folders, and
// programs run from an argument vector with their output captured.
#pragma once

#include "testsupport/Spawn.h"

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <utility>
#include <vector>

namespace storagetest {

// A fresh folder set as QEL_PROGRAMDATA ("<dir>/pd"), XDG_CONFIG_HOME
// ("<dir>/cfg") and XDG_DATA_HOME ("<dir>/data") while it lives.
class Sandbox {
public:
    // `base`: where the folder is made (the temporary folder by default;
    // tests that flush thousands of writes use memory, "/dev/shm").
    explicit Sandbox(std::string base = std::string())
    {
        std::error_code error;
        if (base.empty() || !std::filesystem::is_directory(base, error))
            base = std::filesystem::temp_directory_path().string();
        std::string pattern = base + "/qelplat-XXXXXX";
        std::vector<char> buffer(pattern.begin(), pattern.end());
        buffer.push_back('\0');
        if (mkdtemp(buffer.data()))
            m_path = buffer.data();
        setenv("QEL_PROGRAMDATA", (m_path + "/pd").c_str(), 1);
        setenv("XDG_CONFIG_HOME", (m_path + "/cfg").c_str(), 1);
        setenv("XDG_DATA_HOME", (m_path + "/data").c_str(), 1);
    }
    ~Sandbox()
    {
        std::error_code ignored;
        std::filesystem::remove_all(m_path, ignored);
    }
    Sandbox(const Sandbox&) = delete;
    Sandbox& operator=(const Sandbox&) = delete;

    std::string operator/(const std::string& name) const { return m_path + "/" + name; }

private:
    std::string m_path;
};

inline std::string ReadText(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

inline void WriteText(const std::string& path, const std::string& text)
{
    std::filesystem::create_directories(std::filesystem::path(path).parent_path());
    std::ofstream(path, std::ios::binary) << text;
}

// A home of the user `uid` at `home`: the folders `folders` below it, and
// the links `links` below it to `target`, all the user's own.
inline bool MakeUsersHome(const std::string& home, const std::vector<std::string>& folders,
                          const std::vector<std::string>& links, const std::string& target, uid_t uid)
{
    namespace fs = std::filesystem;
    fs::create_directory(home);
    for (const std::string& folder : folders)
        fs::create_directory(home + "/" + folder);
    for (const std::string& link : links)
        fs::create_directory_symlink(target, home + "/" + link);
    for (const auto& entry : fs::recursive_directory_iterator(home))
        if (lchown(entry.path().c_str(), uid, uid) != 0)
            return false;
    return chown(home.c_str(), uid, uid) == 0;
}

struct Outcome {
    bool exited = false;
    int code = -1;    // exit code when exited
    int signal = 0;   // terminating signal otherwise
    std::string out;  // standard output
};

// Starts `args` (args[0] an absolute path or a name found in PATH) with its
// standard output going to `outputFile`; -1 when it cannot be started.
inline pid_t Start(std::vector<std::string> args, const std::string& outputFile)
{
    TestSupport::SpawnActions actions;
    actions.Open(1, outputFile, O_WRONLY | O_CREAT | O_TRUNC, 0600);
    return TestSupport::Spawn(std::move(args), actions);
}

inline Outcome Wait(pid_t pid, const std::string& outputFile)
{
    Outcome outcome;
    int status = 0;
    if (pid < 0 || waitpid(pid, &status, 0) != pid)
        return outcome;
    outcome.exited = WIFEXITED(status);
    outcome.code = outcome.exited ? WEXITSTATUS(status) : -1;
    outcome.signal = WIFSIGNALED(status) ? WTERMSIG(status) : 0;
    outcome.out = ReadText(outputFile);
    return outcome;
}

inline Outcome RunProgram(const std::vector<std::string>& args, const std::string& outputFile)
{
    return Wait(Start(args, outputFile), outputFile);
}

// No display while it lives: the card providers' PIN window cannot be shown.
class NoDisplay {
public:
    NoDisplay()
    {
        for (const char* name : {"DISPLAY", "WAYLAND_DISPLAY"}) {
            if (const char* value = std::getenv(name))
                m_saved.emplace_back(name, value);
            unsetenv(name);
        }
    }
    ~NoDisplay()
    {
        for (const auto& saved : m_saved)
            setenv(saved.first.c_str(), saved.second.c_str(), 1);
    }

private:
    std::vector<std::pair<std::string, std::string>> m_saved;
};

} // namespace storagetest
