/*
 * Verifies a package against a detached signature and hands out the signer's certificate. The path
 * variant opens the package and the file beside it with ".p7s" added, then passes both descriptors
 * to the descriptor variant, which reads the signature into memory and has the package checked
 * from its descriptor. Errors come back as HRESULTs, and the certificate is null unless
 * verification succeeded.
 */
#include "platform/Msi.h"

#include "platform/CryptoApiVerify.h"
#include "platform/LastError.h"
#include "platform/RegularFile.h"
#include "platform/Utf16Text.h"
#include "platform/WinError.h"

#include <cerrno>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace qelwin {
namespace {

// The Win32 error goes in the low 16 bits: error 2 becomes 0x80070002.
constexpr int32_t kHresultOfWin32 = static_cast<int32_t>(0x80070000);

// The whole signature file, at most kMsiSignatureLimit bytes (refused
// before it is read when larger), or false with errno.
bool ReadSignature(int fd, std::vector<BYTE>& bytes)
{
    struct stat info {};
    bytes.clear();
    if (::fstat(fd, &info) != 0)
        return false;
    if (static_cast<uint64_t>(info.st_size) > kMsiSignatureLimit) {
        errno = EFBIG;
        return false;
    }
    BYTE block[65536];
    for (;;) {
        const ssize_t got = ::read(fd, block, sizeof block);
        if (got < 0 && errno == EINTR)
            continue;
        // The limit is checked again on the bytes really read, since a file can grow after fstat
        // or report no true size.
        if (got < 0 || bytes.size() + static_cast<size_t>(got) > kMsiSignatureLimit) {
            errno = got < 0 ? errno : EFBIG;
            return false;
        }
        if (got == 0)
            return true;
        bytes.insert(bytes.end(), block, block + got);
    }
}

} // namespace

HRESULT MsiGetFileSignatureInformationW(const WCHAR* package, DWORD /*flags*/, PCCERT_CONTEXT* certificate, BYTE* hash,
                                        DWORD* hashLength)
{
    if (package == nullptr || certificate == nullptr || hash != nullptr || hashLength != nullptr)
        return E_INVALIDARG;
    *certificate = nullptr;
    const std::u16string wide(package);
    const std::optional<std::string> path = Utf16ToUtf8(wide.data(), wide.size());
    if (!path || path->empty())
        return E_INVALIDARG;
    // The package is hashed as it is read, never held whole.
    const int content = OpenRegularFile(*path);
    if (content < 0)
        return kHresultOfWin32 | static_cast<int32_t>(WinErrorFromErrno(errno));
    // A signature that cannot be opened is passed on as a negative descriptor and ends as
    // TRUST_E_NOSIGNATURE, while an unopened package gives its file error.
    const int signature = OpenRegularFile(*path + ".p7s");
    const HRESULT result = MsiGetDescriptorSignatureInformation(content, signature, certificate);
    if (signature >= 0)
        ::close(signature);
    ::close(content);
    return result;
}

HRESULT MsiGetDescriptorSignatureInformation(int package, int signatureFile, PCCERT_CONTEXT* certificate)
{
    if (certificate == nullptr)
        return E_INVALIDARG;
    *certificate = nullptr;
    std::vector<BYTE> signature;
    if (signatureFile < 0 || !ReadSignature(signatureFile, signature) || signature.empty())
        return TRUST_E_NOSIGNATURE;

    CRYPT_VERIFY_MESSAGE_PARA para{};
    para.cbSize = sizeof para;
    para.dwMsgAndCertEncodingType = kSignerEncoding;
    PCCERT_CONTEXT signer = nullptr;
    const BOOL verified = VerifyDetachedMessageSignatureOfFile(&para, 0, signature.data(),
                                                               static_cast<DWORD>(signature.size()), package, &signer);
    if (verified) {
        *certificate = signer;
        return 0;
    }
    // Read at once, before another call can replace it. A hash or signature mismatch means a
    // changed package; other failures count as no usable signature.
    const uint32_t error = GetLastError();
    if (error == static_cast<uint32_t>(CRYPT_E_HASH_VALUE) || error == static_cast<uint32_t>(NTE_BAD_SIGNATURE))
        return TRUST_E_BAD_DIGEST;
    return TRUST_E_NOSIGNATURE;
}

} // namespace qelwin
