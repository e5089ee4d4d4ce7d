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

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <initializer_list>
#include <iterator>
#include <map>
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

namespace detail {

inline int RunOpenSslAsGiven(const std::string& dir, std::vector<std::string> args)
{
    args.insert(args.begin(), "openssl");
    SpawnActions actions;
    actions.Open(1, dir + "/openssl.log", O_WRONLY | O_CREAT | O_APPEND, 0600)
        .Dup(1, 2)
        .Open(0, "/dev/null", O_RDONLY)
        .ChangeFolder(dir);
    return WaitExitStatus(Spawn(std::move(args), actions));
}

inline bool Succeeded(const std::string& dir, const std::vector<std::string>& args, int status)
{
    if (status != 0) {
        std::ifstream in(dir + "/openssl.log");
        ADD_FAILURE() << "openssl " << (args.empty() ? "" : args[0]) << " failed:\n"
                      << std::string(std::istreambuf_iterator<char>(in), {});
    }
    return status == 0;
}

inline const char* KeyPool()
{
    const char* folder = std::getenv("QEL_TEST_KEY_POOL");
    return folder != nullptr && *folder != '\0' ? folder : nullptr;
}

// The process's next RSA key of `bits` from the pool, copied to dir/<file>.
inline bool PooledRsaKey(const std::string& dir, const std::string& bits, const std::string& file)
{
    static std::map<std::string, int> taken;
    const std::string pool = KeyPool();
    const std::string pooled = pool + "/rsa" + bits + "-" + std::to_string(taken[bits]++) + ".pem";
    const std::filesystem::path target = std::filesystem::path(file).is_absolute() ? file : dir + "/" + file;
    std::error_code error;
    std::filesystem::create_directories(pool, error);
    // A pool of another user's (a user's run over root's build) is neither
    // read nor filled: the key is made for this process alone.
    if (access(pool.c_str(), W_OK | X_OK) != 0) {
        const std::vector<std::string> args = {"genpkey", "-algorithm", "RSA", "-pkeyopt", "rsa_keygen_bits:" + bits,
                                               "-out", target.string()};
        return Succeeded(dir, args, RunOpenSslAsGiven(dir, args));
    }
    if (!std::filesystem::exists(pooled)) {
        const std::string part = pooled + "." + std::to_string(getpid());
        const std::vector<std::string> args = {"genpkey", "-algorithm", "RSA", "-pkeyopt", "rsa_keygen_bits:" + bits,
                                               "-out", part};
        if (!Succeeded(pool, args, RunOpenSslAsGiven(pool, args)))
            return false;
        std::filesystem::rename(part, pooled, error);
        if (error) {
            ADD_FAILURE() << "cannot put " << pooled << " in the key pool: " << error.message();
            return false;
        }
    }
    std::filesystem::copy_file(pooled, target, std::filesystem::copy_options::overwrite_existing, error);
    if (error)
        ADD_FAILURE() << "cannot copy " << pooled << " to " << target << ": " << error.message();
    return !error;
}

} // namespace detail

// Runs `openssl args...` in the folder `dir` with its output appended to
// dir/openssl.log; its exit status, -1 when it could not be run.
//
// Under ctest RSA keys come from a pool in the folder named by
// QEL_TEST_KEY_POOL (in the build tree): the n-th key of a size that a
// process asks for is the pool's n-th key of that size, made by the first
// process that needs it. So the keys of one process all differ, and the key
// pairs that many test processes make (a test is a process of its own) are
// made once. `req -newkey rsa:<bits> -nodes -keyout <file>` takes its key
// from the pool and runs as `req -key <file>`; `genrsa -out <file> <bits>`
// and `genpkey -algorithm RSA -pkeyopt rsa_keygen_bits:<bits> -out <file>`
// are a copy of a pool key.
inline int RunOpenSsl(const std::string& dir, std::vector<std::string> args)
{
    auto isBits = [](const std::string& text) {
        return !text.empty() && text.find_first_not_of("0123456789") == std::string::npos;
    };
    if (detail::KeyPool() != nullptr && args.size() == 4 && args[0] == "genrsa" && args[1] == "-out" && isBits(args[3]))
        return detail::PooledRsaKey(dir, args[3], args[2]) ? 0 : -1;
    const std::string bitsOption = "rsa_keygen_bits:";
    if (detail::KeyPool() != nullptr && args.size() == 7 && args[0] == "genpkey" && args[1] == "-algorithm" &&
        args[2] == "RSA" && args[3] == "-pkeyopt" && args[4].rfind(bitsOption, 0) == 0 &&
        isBits(args[4].substr(bitsOption.size())) && args[5] == "-out")
        return detail::PooledRsaKey(dir, args[4].substr(bitsOption.size()), args[6]) ? 0 : -1;
    if (detail::KeyPool() != nullptr && !args.empty() && args[0] == "req") {
        auto at = [&args](const char* option) { return std::find(args.begin(), args.end(), option); };
        auto newKey = at("-newkey");
        auto keyOut = at("-keyout");
        const bool plain = at("-nodes") != args.end() || at("-noenc") != args.end();
        if (plain && newKey != args.end() && newKey + 1 != args.end() && newKey[1].rfind("rsa:", 0) == 0 &&
            isBits(newKey[1].substr(4)) &&
            keyOut != args.end() && keyOut + 1 != args.end()) {
            const std::string bits = newKey[1].substr(4);
            const std::string file = keyOut[1];
            if (!detail::PooledRsaKey(dir, bits, file))
                return -1;
            newKey[0] = "-key";
            newKey[1] = file;
            args.erase(keyOut, keyOut + 2);
        }
    }
    return detail::RunOpenSslAsGiven(dir, std::move(args));
}

// The same, where anything but success is a test failure with openssl's
// output; true on success.
inline bool OpenSsl(const std::string& dir, const std::vector<std::string>& args)
{
    return detail::Succeeded(dir, args, RunOpenSsl(dir, args));
}

inline bool OpenSsl(const TempDir& dir, const std::vector<std::string>& args) { return OpenSsl(dir.Path(), args); }

// A new key in dir/<file>: "rsa2048", "rsa4096", "P-384", "P-521"; an RSA
// key from the pool under ctest (RunOpenSsl).
inline bool GenerateKeyFile(const std::string& dir, const std::string& kind, const std::string& file)
{
    if (kind.rfind("rsa", 0) != 0)
        return OpenSsl(dir, {"genpkey", "-algorithm", "EC", "-pkeyopt", "ec_paramgen_curve:" + kind, "-out", file});
    if (detail::KeyPool() != nullptr)
        return detail::PooledRsaKey(dir, kind.substr(3), file);
    return OpenSsl(dir, {"genpkey", "-algorithm", "RSA", "-pkeyopt", "rsa_keygen_bits:" + kind.substr(3), "-out", file});
}

// The same in dir/<name>.pem.
inline bool GenerateKey(const TempDir& dir, const std::string& kind, const std::string& name)
{
    return GenerateKeyFile(dir.Path(), kind, name + ".pem");
}

} // namespace TestSupport
