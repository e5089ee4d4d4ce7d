// Files, folders and commands for the upgrade tests.
#pragma once

#include <string>

// A fresh folder below $TMPDIR, removed with everything in it at the end.
class TempDir {
public:
    TempDir();
    ~TempDir();
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;
    const std::string& path() const { return path_; }
    // The folder joined with a relative path, created parent folders included
    // when `makeParents` is set.
    std::string file(const std::string& relative, bool makeParents = false) const;

private:
    std::string path_;
};

void WriteFile(const std::string& path, const std::string& content);
std::string ReadFile(const std::string& path);
// Quotes a text for /bin/sh.
std::string ShellQuote(const std::string& text);
// Runs a shell command; its standard output, or throws when it fails.
std::string RunCommand(const std::string& command);
std::wstring Wide(const std::string& utf8);
