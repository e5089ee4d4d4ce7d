/*
 * Small helpers for files and shell commands that the other test support code builds on; a failed
 * write, read or command is thrown as an exception. WriteRecorder and AwaitRecord form a pair
 * joined by a marker file: the script creates it last, and the waiting side reads the record only
 * once it exists.
 */
#include "TestFiles.h"

#include <cctype>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <sys/stat.h>
#include <sys/wait.h>
#include <thread>

#include "platform/TextConv.h"

TempDir::TempDir()
{
    // Stops here because with an empty root, file("x") would name "/x".
    if (Path().empty())
        throw std::runtime_error("mkdtemp failed");
}

std::string TempDir::file(const std::string& relative, bool makeParents) const
{
    std::string full = Path() + "/" + relative;
    // Only the parent is created; the last component is left to the caller as a file or folder.
    if (makeParents)
        std::filesystem::create_directories(std::filesystem::path(full).parent_path());
    return full;
}

void WriteFile(const std::string& path, const std::string& content)
{
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << content;
    if (!out)
        throw std::runtime_error("cannot write " + path);
}

std::string ReadFile(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    if (!in)
        throw std::runtime_error("cannot read " + path);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

std::string ShellQuote(const std::string& text)
{
    std::string quoted = "'";
    for (char c : text) {
        // A single quote cannot be escaped inside single quotes, so the quoting is closed, an
        // escaped quote added and the quoting reopened: it's becomes 'it'\''s'.
        if (c == '\'')
            quoted += "'\\''";
        else
            quoted += c;
    }
    return quoted + "'";
}

std::string RunCommand(const std::string& command)
{
    FILE* pipe = popen(command.c_str(), "r");
    if (!pipe)
        throw std::runtime_error("cannot run " + command);
    std::string output;
    char buffer[4096];
    size_t got;
    // Reads to the end of the output before pclose, so the command is not cut off while still
    // writing. Standard error is captured only if the command redirects it.
    while ((got = fread(buffer, 1, sizeof buffer, pipe)) > 0)
        output.append(buffer, got);
    int status = pclose(pipe);
    // Death by a signal counts as failure, as does any exit status but 0.
    if (status == -1 || !WIFEXITED(status) || WEXITSTATUS(status) != 0)
        throw std::runtime_error("command failed: " + command + "\n" + output);
    return output;
}

std::wstring Wide(const std::string& utf8)
{
    return qelwin::Utf8ToWideLossy(utf8);
}

std::string Sha1Sum(const std::string& path)
{
    // sha1sum prints 40 hex digits and then the file name; only the digits are kept.
    std::string digest = RunCommand("sha1sum " + ShellQuote(path)).substr(0, 40);
    for (char& c : digest)
        c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return digest;
}

void WriteRecorder(const std::string& path)
{
    // printf repeats its format for each argument, so "a" and "b c" give two lines, followed by
    // the working folder. Without arguments the first line is empty.
    WriteFile(path, "#!/bin/sh\nprintf '%s\\n' \"$@\" > \"$0.out\"\npwd >> \"$0.out\"\ntouch \"$0.out.done\"\n");
    if (::chmod(path.c_str(), 0755) != 0)
        throw std::runtime_error("cannot make " + path + " executable");
}

std::string AwaitRecord(const std::string& outPath)
{
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    // A marker left at the same path by an earlier run ends the wait at once, so each awaited run
    // needs its own path.
    while (!std::filesystem::exists(outPath + ".done")) {
        if (std::chrono::steady_clock::now() >= end)
            return "<no record>";
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return ReadFile(outPath);
}
