// Files, folders and commands for the upgrade tests.
#pragma once

#include "testsupport/OpenSslCli.h"

#include <string>

// The shared temporary folder, with the upgrade tests' way of naming files.
class TempDir : public TestSupport::TempDir {
public:
    TempDir();
    const std::string& path() const { return Path(); }
    // The folder joined with a relative path, created parent folders included
    // when `makeParents` is set.
    std::string file(const std::string& relative, bool makeParents = false) const;
};

void WriteFile(const std::string& path, const std::string& content);
std::string ReadFile(const std::string& path);
// Quotes a text for /bin/sh.
std::string ShellQuote(const std::string& text);
// Runs a shell command; its standard output, or throws when it fails.
std::string RunCommand(const std::string& command);
// The file's SHA-1 as `sha1sum` gives it, in upper case (as the service
// announces digests).
std::string Sha1Sum(const std::string& path);
std::wstring Wide(const std::string& utf8);

// A recording stand-in of a program the library starts, at `path`: it writes
// its arguments one a line and then its working folder to "<path>.out",
// and creates "<path>.out.done" once that is complete.
void WriteRecorder(const std::string& path);
// The record at `outPath` once the stand-in has completed it (ten seconds at
// most: it runs detached), else "<no record>".
std::string AwaitRecord(const std::string& outPath);
