// Key files that ask for costly key derivations, for the tests of every
// reader of password-protected keys (link qel_test_costly_keys). Each is
// made from a key of the openssl tool with cheap parameters and raised
// afterwards: a file claiming a count within the bound no longer decrypts
// (any password is wrong once derived), one past it must be refused before
// anything is derived. The bound is found through the work functions of
// the readers themselves (common/KeyDerivationWork.h), so that "at the
// bound" is the largest count they accept.
#pragma once

#include "testsupport/OpenSslCli.h"

#include <ctime>
#include <string>
#include <vector>

namespace TestSupport {

struct CostlyKeyFile {
    std::string name;
    std::string file; // its path
    bool pfx;         // PKCS#12, else PEM text
    bool refused;     // asks for more than the bound, or for work of unknown cost
    bool readable;    // as made by openssl: the password reads it
};

// An RSA key "<holder>.pem" and its self-signed certificate "<holder>.crt"
// in `dir`, for the files below; false (a test failure) when not made.
inline bool MakeHolder(const TempDir& dir, const std::string& holder)
{
    return GenerateKeyFile(dir.Path(), "rsa2048", holder + ".pem") &&
           OpenSsl(dir, {"req", "-x509", "-key", holder + ".pem", "-subj", "/CN=" + holder, "-days", "5", "-out",
                         holder + ".crt"});
}

// Made in `dir` from the RSA key "<holder>.pem" and its certificate
// "<holder>.crt" there, the files under the password `password`:
// encrypted PKCS#8 in PEM with PBKDF2 at 0x7FFFFFFF iterations, at the
// bound and one past it for each PRF OpenSSL knows, with the PKCS#12 and
// PKCS#5 encryptions, with scrypt at the bound and with N, r and p each at
// the largest OpenSSL takes; PKCS#12 files whose MAC is at the bound and
// one past it for each digest OpenSSL offers, at 0x7FFFFFFF, and whose
// key asks for PBKDF2 at 0x7FFFFFFF or scrypt past the bound. Empty when a
// file could not be made (a test failure is recorded).
std::vector<CostlyKeyFile> MakeCostlyKeyFiles(const TempDir& dir, const std::string& holder,
                                              const std::string& password);

// The encrypted PKCS#8 key of the PEM file `from` as PEM text, its
// algorithm raised to PBKDF2-HMAC-SHA256 of `iterations` for AES-256;
// empty when it could not be made.
std::string RaisedPkcs8(const std::string& from, int64_t iterations);

// The CPU time a key file may take to be refused or read: 2 s, five times
// that in the sanitizers' build, whose interceptors slow OpenSSL's
// derivations down about four times.
#if defined(__SANITIZE_ADDRESS__)
constexpr double kKeyFileSeconds = 10.0;
#else
constexpr double kKeyFileSeconds = 2.0;
#endif

// CPU seconds the calling thread has used: what a derivation costs,
// whatever else the machine runs.
inline double ThreadCpuSeconds()
{
    timespec now{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return static_cast<double>(now.tv_sec) + static_cast<double>(now.tv_nsec) / 1e9;
}

// The same for the whole process (a reader on a worker thread).
inline double ProcessCpuSeconds()
{
    timespec now{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &now);
    return static_cast<double>(now.tv_sec) + static_cast<double>(now.tv_nsec) / 1e9;
}

} // namespace TestSupport
