// A scratch folder below /tmp (or another folder, such as /dev/shm for one
// on another file system) for one test, removed with everything in it.
#pragma once

#include <string>

class TempTree {
public:
    explicit TempTree(const std::string& base = "/tmp");
    ~TempTree();
    TempTree(const TempTree&) = delete;
    TempTree& operator=(const TempTree&) = delete;

    const std::string& Path() const { return m_path; }
    // Writes `content` to the file below the folder, creating it.
    std::string Write(const std::string& relative, const std::string& content) const;
    std::string Read(const std::string& relative) const;

private:
    std::string m_path;
};

// The output of a shell command; the test fails when it does not exit 0.
std::string Shell(const std::string& command);
