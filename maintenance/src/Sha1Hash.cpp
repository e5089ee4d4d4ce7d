/*
 * Keeps a SHA-1 digest as 40 upper-case hex characters, taken either from a given string or from
 * the contents of a file. Both ways end in m_text with the same spelling, so digests from the two
 * sources can be compared as text. Initialize must run before CalcFromFile, because the algorithm
 * object it fetches is shared by all instances through g_sha1; LoadFromString works without it.
 * Failures are logged and then reported through ThrowIMException.
 */
#include "maintenance/Sha1Hash.h"
#include "maintenance/IMException.h"

#include <platform/LastError.h>
#include <platform/RegularFile.h>
#include <platform/TextConv.h>

#include <openssl/evp.h>

#include <cctype>
#include <cerrno>
#include <cstring>
#include <unistd.h>

namespace QelMaintenance {
namespace {

constexpr size_t kHashChars = 40;
constexpr size_t kBlock = 1024;

// Null before Initialize and after UnInitialize; CalcFromFile checks for that and fails with code
// 117.
EVP_MD* g_sha1 = nullptr;

int LastError()
{
    return static_cast<int>(qelwin::GetLastError());
}

// Owns the descriptor and the hash state of one computation.
struct Computation {
    // Starts at -1 because 0 is a valid descriptor, and the destructor closes anything from 0 up.
    int fd = -1;
    EVP_MD_CTX* context = nullptr;
    ~Computation()
    {
        EVP_MD_CTX_free(context);
        if (fd >= 0)
            ::close(fd);
    }
};

} // namespace

Sha1Hash::Sha1Hash() : m_log(L"Sha1Hash") {}

// Only the digest text is copied; the new instance builds its own logger.
Sha1Hash::Sha1Hash(const Sha1Hash& other) : m_text(other.m_text), m_log(L"Sha1Hash") {}

Sha1Hash& Sha1Hash::operator=(const Sha1Hash& other)
{
    m_text = other.m_text;
    return *this;
}

void Sha1Hash::Initialize()
{
    if (g_sha1 != nullptr)
        return;
    g_sha1 = EVP_MD_fetch(nullptr, "SHA1", nullptr);
    if (g_sha1 == nullptr) {
        qelwin::SetLastError(0x80090020u);
        GlobalLogger().Error(L"Sha1Hash::Initialize:  CryptAcquireContext failed. (lastError: %d)", LastError());
        ThrowIMException(114, L"CryptAcquireContext failed.");
    }
}

void Sha1Hash::UnInitialize()
{
    // Calls are not counted: one call undoes any number of Initialize calls. Freeing null is
    // allowed, so an extra call does nothing.
    EVP_MD_free(g_sha1);
    g_sha1 = nullptr;
}

void Sha1Hash::LoadFromString(const char* text)
{
    const size_t length = text ? std::strlen(text) : 0;
    if (length != kHashChars) {
        m_log.Error(L"LoadFromString:  Incorrect SHA-1 hash length. (expected: %d, actual: %d)",
                    static_cast<int>(kHashChars), static_cast<int>(length));
        ThrowIMException(100, L"Incorrect hash length.");
    }
    // Cleared only after the length check: a wrong length leaves the earlier digest in place, a
    // wrong character leaves the text empty.
    m_text.clear();
    for (size_t i = 0; i < length; ++i) {
        // The cast matters because toupper is undefined for negative char values other than EOF.
        const char c = static_cast<char>(std::toupper(static_cast<unsigned char>(text[i])));
        if ((c >= '0' && c <= '9') || (c >= 'A' && c <= 'F')) {
            m_text += c;
            continue;
        }
        std::wstring line = L"LoadFromString:  Incorrect char in SHA-1 hash string. (incorrectChar: \"";
        line += qelwin::Utf8ToWideLossy(std::string(1, text[i]));
        line += L"\")";
        m_log.WriteError(line);
        m_text.clear();
        ThrowIMException(100, L"Incorrect char in hash string.");
    }
}

void Sha1Hash::CalcFromFile(const std::wstring& path)
{
    Computation work;
    work.fd = qelwin::OpenRegularFile(qelwin::WideToUtf8Lossy(path));
    if (work.fd < 0) {
        qelwin::SetLastErrorFromErrno(errno);
        m_log.Error(L"CalcFromFile: CreateFileW failed. (filename: %ls, lastError: %d)", path.c_str(), LastError());
        ThrowIMException(116);
    }
    work.context = EVP_MD_CTX_new();
    if (g_sha1 == nullptr || work.context == nullptr || EVP_DigestInit_ex(work.context, g_sha1, nullptr) != 1) {
        // OpenSSL reports through its own error queue, so a last error is set here for the log
        // line to show.
        qelwin::SetLastError(0x80090020u);
        m_log.Error(L"CalcFromFile: CryptCreateHash failed. (filename: %ls, lastError: %d)", path.c_str(), LastError());
        ThrowIMException(117);
    }
    unsigned char block[kBlock];
    for (;;) {
        const ssize_t n = ::read(work.fd, block, sizeof block);
        // A signal interrupted the read before any data came, so the same read is tried again.
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0) {
            qelwin::SetLastErrorFromErrno(errno);
            m_log.Error(L"CalcFromFile: ReadFile failed. (filename: %ls, lastError: %d)", path.c_str(), LastError());
            ThrowIMException(117);
        }
        if (n == 0)
            break;
        if (EVP_DigestUpdate(work.context, block, static_cast<size_t>(n)) != 1) {
            qelwin::SetLastError(0x80090020u);
            m_log.Error(L"CalcFromFile: CryptHashData failed. (filename: %ls, lastError: %d)", path.c_str(),
                        LastError());
            ThrowIMException(117);
        }
    }
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int size = 0;
    if (EVP_DigestFinal_ex(work.context, digest, &size) != 1 || size != kHashChars / 2) {
        qelwin::SetLastError(0x80090020u);
        m_log.Error(L"CalcFromFile: CryptGetHashParam failed. (filename: %ls, lastError: %d)", path.c_str(),
                    LastError());
        ThrowIMException(117);
    }
    static const char kHex[] = "0123456789ABCDEF";
    std::string text;
    // High half first: byte 0x3C gives index 3 and then 12, so "3C" is added.
    for (unsigned int i = 0; i < size; ++i) {
        text += kHex[digest[i] >> 4];
        text += kHex[digest[i] & 0x0F];
    }
    // Assigned last, so a failed computation leaves the earlier digest unchanged.
    m_text = text;
}

} // namespace QelMaintenance
