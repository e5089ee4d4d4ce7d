/*
 * Loads a file made of a fixed header, a signature and a payload, and checks the signature with a
 * key from the machine settings. LoadFile opens the path and hands the descriptor to
 * LoadDescriptor, which sizes the file and lets Parse fill the members. VerifySignature works from
 * those members without reading the file again, so a load must have returned 0 first. Results are
 * Windows error codes with 0 for success; after a failed load the members may be partly filled.
 */
#include "maintenance/SignedFile.h"
#include "maintenance/MachineSettings.h"

#include <platform/CryptoApiHash.h>
#include <platform/CryptoApiProvider.h>
#include <platform/CryptoApiString.h>
#include <platform/LastError.h>
#include <platform/RegularFile.h>
#include <platform/TextConv.h>
#include <platform/WinErrorExtra.h>
#include <platform/WindowsVersion.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <new>
#include <sys/stat.h>
#include <unistd.h>

namespace QelMaintenance {
namespace {

constexpr uint8_t kMagic[7] = {'Q', 'E', 'L', 'S', 'I', 'G', '1'};
// Bytes in front of the signature: magic, signer, thumbprint and the four length bytes. Parse
// subtracts it from the file size, so it must change together with the header fields.
constexpr uint64_t kFixedPart = 71;
constexpr size_t kKeyBlobLength = 276;

// One read of exactly `length` bytes (repeated while the system hands out
// less): 0, 11 for a file that ends before, or the system's error.
uint32_t ReadExact(int fd, void* buffer, size_t length)
{
    auto* at = static_cast<uint8_t*>(buffer);
    size_t done = 0;
    // A length of 0 never enters the loop, so an empty signature or payload reads as success.
    while (done < length) {
        const ssize_t got = ::read(fd, at + done, length - done);
        if (got < 0) {
            if (errno == EINTR)
                continue;
            return qelwin::SetLastErrorFromErrno(errno);
        }
        if (got == 0)
            return static_cast<uint32_t>(qelwin::ERROR_BAD_FORMAT);
        done += static_cast<size_t>(got);
    }
    return 0;
}

uint32_t LastErrorOr(uint32_t fallback)
{
    // A failed call may leave no error behind; returning that 0 would look like success to the
    // caller.
    const uint32_t error = qelwin::GetLastError();
    return error != 0 ? error : fallback;
}

// Releases the CryptoAPI objects of one verification on every path.
struct Verification {
    qelwin::HCRYPTPROV provider = 0;
    qelwin::HCRYPTKEY key = 0;
    qelwin::HCRYPTHASH hash = 0;
    ~Verification()
    {
        // The hash and the key belong to the provider, so they go first and the provider last.
        if (hash != 0)
            qelwin::CryptDestroyHash(hash);
        if (key != 0)
            qelwin::CryptDestroyKey(key);
        if (provider != 0)
            qelwin::CryptReleaseContext(provider, 0);
    }
};

} // namespace

SignedFile::SignedFile()
{
    Clear();
}

void SignedFile::Clear()
{
    std::memset(&m_header, 0, sizeof m_header);
    m_signatureLength = 0;
    m_payloadLength = 0;
    // Swapping with an empty vector gives the memory back, which clear() alone would not do.
    std::vector<uint8_t>().swap(m_signature);
    std::vector<uint8_t>().swap(m_payload);
}

uint32_t SignedFile::LoadFile(const wchar_t* path)
{
    // Returns before Clear, so a null path leaves an earlier load in place.
    if (path == nullptr)
        return static_cast<uint32_t>(qelwin::ERROR_INVALID_PARAMETER);
    Clear();
    const auto narrow = qelwin::WideToUtf8(path);
    if (!narrow)
        return static_cast<uint32_t>(qelwin::ERROR_INVALID_PARAMETER);
    const int fd = qelwin::OpenRegularFile(*narrow);
    if (fd < 0)
        return errno == qelwin::kNotRegularFile ? static_cast<uint32_t>(qelwin::ERROR_BAD_FORMAT)
                                                : qelwin::SetLastErrorFromErrno(errno);
    // LoadDescriptor leaves the descriptor open, so closing it stays with the code that opened it.
    const uint32_t result = LoadDescriptor(fd);
    ::close(fd);
    return result;
}

uint32_t SignedFile::LoadDescriptor(int fd)
{
    Clear();
    struct stat info {};
    if (::fstat(fd, &info) != 0)
        return qelwin::SetLastErrorFromErrno(errno);
    if (!S_ISREG(info.st_mode))
        return static_cast<uint32_t>(qelwin::ERROR_BAD_FORMAT);
    if (static_cast<uint64_t>(info.st_size) > kMaxFileSize)
        return static_cast<uint32_t>(qelwin::ERROR_NOT_ENOUGH_MEMORY);
    // Parse reads from the current position, and a descriptor handed in may have been read
    // already.
    if (::lseek(fd, 0, SEEK_SET) != 0)
        return qelwin::SetLastErrorFromErrno(errno);
    return Parse(fd, static_cast<uint64_t>(info.st_size));
}

uint32_t SignedFile::Parse(int fd, uint64_t fileSize)
{
    if (uint32_t rc = ReadExact(fd, m_header.magic, sizeof m_header.magic))
        return rc;
    if (std::memcmp(m_header.magic, kMagic, sizeof kMagic) != 0)
        return static_cast<uint32_t>(qelwin::ERROR_BAD_FORMAT);
    if (uint32_t rc = ReadExact(fd, m_header.signer, sizeof m_header.signer))
        return rc;
    if (uint32_t rc = ReadExact(fd, m_header.thumbprint, sizeof m_header.thumbprint))
        return rc;
    uint8_t length[4];
    if (uint32_t rc = ReadExact(fd, length, sizeof length))
        return rc;
    // Little-endian: bytes 00 01 00 00 give 256. Each byte is widened before the shift, since a
    // byte of 0x80 or more shifted by 24 would not fit a signed int.
    m_signatureLength = static_cast<uint32_t>(length[0]) | static_cast<uint32_t>(length[1]) << 8 |
                        static_cast<uint32_t>(length[2]) << 16 | static_cast<uint32_t>(length[3]) << 24;
    // A signature longer than what the file still holds is a short read;
    // it is refused before anything of its announced size is allocated.
    if (fileSize < kFixedPart || m_signatureLength > fileSize - kFixedPart)
        return static_cast<uint32_t>(qelwin::ERROR_BAD_FORMAT);
    // The check above keeps both subtractions from wrapping. A 1000-byte file with a 256-byte
    // signature leaves 1000 - 71 - 256 = 673 payload bytes.
    const uint64_t payloadLength = fileSize - kFixedPart - m_signatureLength;
    if (payloadLength > UINT32_MAX)
        return static_cast<uint32_t>(qelwin::ERROR_NOT_ENOUGH_MEMORY);
    try {
        m_signature.resize(m_signatureLength);
        if (uint32_t rc = ReadExact(fd, m_signature.data(), m_signature.size()))
            return rc;
        // CryptoAPI takes signatures with the least significant byte first; the file holds the
        // opposite order.
        std::reverse(m_signature.begin(), m_signature.end());
        m_payloadLength = static_cast<uint32_t>(payloadLength);
        m_payload.resize(m_payloadLength);
    } catch (const std::bad_alloc&) {
        return static_cast<uint32_t>(qelwin::ERROR_NOT_ENOUGH_MEMORY);
    }
    if (uint32_t rc = ReadExact(fd, m_payload.data(), m_payload.size()))
        return rc;
    // The file grew while it was read: it is not the file that was sized.
    uint8_t extra;
    if (::read(fd, &extra, 1) > 0)
        return static_cast<uint32_t>(qelwin::ERROR_BAD_FORMAT);
    return 0;
}

uint32_t SignedFile::VerifySignature() const
{
    const std::string thumbprint = MachineSetting("ManifestSignerThumbprint");
    // The size is compared first so that memcmp stays within the text; the setting must equal the
    // header field byte for byte.
    if (thumbprint.size() != sizeof m_header.thumbprint ||
        std::memcmp(thumbprint.data(), m_header.thumbprint, sizeof m_header.thumbprint) != 0)
        return static_cast<uint32_t>(qelwin::NTE_BAD_KEY);
    const std::string keyText = MachineSetting("ManifestSignerKey");
    if (keyText.empty())
        return static_cast<uint32_t>(qelwin::NTE_BAD_KEY);

    std::vector<uint8_t> blob(kKeyBlobLength);
    // Goes in as the capacity of blob and comes back as the number of bytes decoded, which
    // CryptImportKey needs.
    qelwin::DWORD blobLength = static_cast<qelwin::DWORD>(blob.size());
    // Clears any older error, so LastErrorOr does not report one from an unrelated call.
    qelwin::SetLastError(0);
    if (!qelwin::CryptStringToBinaryA(keyText.c_str(), 0, qelwin::CRYPT_STRING_BASE64, blob.data(), &blobLength,
                                      nullptr, nullptr))
        return LastErrorOr(static_cast<uint32_t>(qelwin::NTE_BAD_KEY));

    // Windows 5.1 registers this provider under the name with the "(Prototype)" suffix.
    const qelwin::WindowsVersion version = qelwin::CurrentWindowsVersion();
    const char* providerName = version.major == 5 && version.minor == 1
                                   ? "Microsoft Enhanced RSA and AES Cryptographic Provider (Prototype)"
                                   : "Microsoft Enhanced RSA and AES Cryptographic Provider";
    Verification v;
    // CRYPT_VERIFYCONTEXT asks for no stored key container; the key is imported below, and
    // checking a signature needs only the public half.
    if (!qelwin::CryptAcquireContextA(&v.provider, nullptr, providerName, qelwin::PROV_RSA_AES,
                                      qelwin::CRYPT_VERIFYCONTEXT))
        return LastErrorOr(static_cast<uint32_t>(qelwin::NTE_BAD_KEY));
    if (!qelwin::CryptImportKey(v.provider, blob.data(), blobLength, 0, 0, &v.key))
        return LastErrorOr(static_cast<uint32_t>(qelwin::NTE_BAD_KEY));
    if (!qelwin::CryptCreateHash(v.provider, qelwin::CALG_SHA_256, 0, 0, &v.hash) ||
        !qelwin::CryptHashData(v.hash, m_payload.data(), m_payloadLength, 0))
        return LastErrorOr(static_cast<uint32_t>(qelwin::NTE_BAD_KEY));
    if (!qelwin::CryptVerifySignatureA(v.hash, m_signature.data(), m_signatureLength, v.key, nullptr, 0))
        return LastErrorOr(static_cast<uint32_t>(qelwin::NTE_BAD_SIGNATURE));
    return 0;
}

} // namespace QelMaintenance
