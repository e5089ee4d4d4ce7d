// The openssl command line for tests of any folder (link qel_test_openssl):
// a private temporary folder, file helpers, and `openssl` run with an
// argument vector (no shell) in that folder, to make keys, certificates and
// signatures at test time or to check what the code under test made. A
// failed run is a test failure with openssl's own output.
#pragma once

#include "testsupport/Spawn.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <initializer_list>
#include <iterator>
#include <string>
#include <vector>

namespace TestSupport {

using Bytes = std::vector<uint8_t>;

class TempDir {
public:
    TempDir()
    {
        const char* base = std::getenv("TMPDIR");
        std::string pattern = std::string(base != nullptr && *base != '\0' ? base : "/tmp") + "/qelcore-XXXXXX";
        std::vector<char> buffer(pattern.begin(), pattern.end());
        buffer.push_back('\0');
        if (mkdtemp(buffer.data()) != nullptr)
            path_ = buffer.data();
    }
    ~TempDir()
    {
        std::error_code ignored;
        if (!path_.empty())
            std::filesystem::remove_all(path_, ignored);
    }
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;

    std::string operator/(const std::string& name) const { return path_ + "/" + name; }
    const std::string& Path() const { return path_; }

private:
    std::string path_;
};

// A 32-bit number in little-endian order, and byte strings joined, for
// building binary packages in tests.
inline Bytes Le32(uint32_t value)
{
    return Bytes{static_cast<uint8_t>(value), static_cast<uint8_t>(value >> 8), static_cast<uint8_t>(value >> 16),
                 static_cast<uint8_t>(value >> 24)};
}

inline Bytes Join(std::initializer_list<Bytes> parts)
{
    Bytes all;
    for (const Bytes& part : parts)
        all.insert(all.end(), part.begin(), part.end());
    return all;
}

inline Bytes ReadFileBytes(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return Bytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

inline void WriteFile(const std::string& path, const Bytes& bytes)
{
    std::ofstream out(path, std::ios::binary);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

inline void WriteText(const std::string& path, const std::string& text)
{
    std::ofstream out(path, std::ios::binary);
    out << text;
}

// Runs `openssl args...` in the folder `dir` with its output appended to
// dir/openssl.log; its exit status, -1 when it could not be run.
inline int RunOpenSsl(const std::string& dir, std::vector<std::string> args)
{
    args.insert(args.begin(), "openssl");
    SpawnActions actions;
    actions.Open(1, dir + "/openssl.log", O_WRONLY | O_CREAT | O_APPEND, 0600)
        .Dup(1, 2)
        .Open(0, "/dev/null", O_RDONLY)
        .ChangeFolder(dir);
    return WaitExitStatus(Spawn(std::move(args), actions));
}

// The same, where anything but success is a test failure with openssl's
// output; true on success.
inline bool OpenSsl(const std::string& dir, const std::vector<std::string>& args)
{
    const bool ok = RunOpenSsl(dir, args) == 0;
    if (!ok) {
        std::ifstream in(dir + "/openssl.log");
        ADD_FAILURE() << "openssl " << (args.empty() ? "" : args[0]) << " failed:\n"
                      << std::string(std::istreambuf_iterator<char>(in), {});
    }
    return ok;
}

inline bool OpenSsl(const TempDir& dir, const std::vector<std::string>& args) { return OpenSsl(dir.Path(), args); }

// A new key in dir/<name>.pem: "rsa2048", "rsa4096", "P-384", "P-521".
inline bool GenerateKey(const TempDir& dir, const std::string& kind, const std::string& name)
{
    if (kind.rfind("rsa", 0) == 0)
        return OpenSsl(dir, {"genpkey", "-algorithm", "RSA", "-pkeyopt", "rsa_keygen_bits:" + kind.substr(3), "-out",
                             name + ".pem"});
    return OpenSsl(dir, {"genpkey", "-algorithm", "EC", "-pkeyopt", "ec_paramgen_curve:" + kind, "-out", name + ".pem"});
}

} // namespace TestSupport
