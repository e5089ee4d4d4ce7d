// What the on-demand benchmarks share: shell commands for the peer tools,
// a temporary folder that goes with the run, and the best of a few timed
// rounds.
#pragma once

#include <chrono>
#include <cstdlib>
#include <stdexcept>
#include <string>
#include <vector>

#include <unistd.h>

namespace TestSupport {

inline std::string Quoted(const std::string& path)
{
    return "'" + path + "'";
}

// Runs a shell command with its output discarded; throws when it fails.
inline void RunQuietly(const std::string& command)
{
    if (std::system((command + " >/dev/null 2>&1").c_str()) != 0)
        throw std::runtime_error("command failed: " + command);
}

class BenchFolder {
public:
    explicit BenchFolder(const std::string& prefix)
    {
        const char* base = std::getenv("TMPDIR");
        std::string pattern = std::string(base && *base ? base : "/tmp") + "/" + prefix + "-XXXXXX";
        std::vector<char> buffer(pattern.begin(), pattern.end());
        buffer.push_back('\0');
        if (!mkdtemp(buffer.data()))
            throw std::runtime_error("mkdtemp failed");
        m_path = buffer.data();
    }
    ~BenchFolder() { std::system(("rm -rf " + Quoted(m_path)).c_str()); }
    BenchFolder(const BenchFolder&) = delete;
    BenchFolder& operator=(const BenchFolder&) = delete;
    std::string File(const std::string& name) const { return m_path + "/" + name; }

private:
    std::string m_path;
};

// The shortest of `rounds` runs, in seconds.
template <typename F> double BestSeconds(int rounds, F&& run)
{
    double best = 1e9;
    for (int i = 0; i < rounds; ++i) {
        const auto start = std::chrono::steady_clock::now();
        run();
        const std::chrono::duration<double> took = std::chrono::steady_clock::now() - start;
        if (took.count() < best)
            best = took.count();
    }
    return best;
}

} // namespace TestSupport
