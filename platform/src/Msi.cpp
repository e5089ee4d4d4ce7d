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

constexpr int32_t kHresultOfWin32 = static_cast<int32_t>(0x80070000);

// The whole signature file, at most kMsiSignatureLimit bytes (refused
// before it is read when larger), or false with errno.
bool ReadSignatureFile(const std::string& path, std::vector<BYTE>& bytes)
{
    struct stat info {};
    const int fd = OpenRegularFile(path, &info);
    if (fd < 0)
        return false;
    bytes.clear();
    if (static_cast<uint64_t>(info.st_size) > kMsiSignatureLimit) {
        ::close(fd);
        errno = EFBIG;
        return false;
    }
    BYTE block[65536];
    for (;;) {
        const ssize_t got = ::read(fd, block, sizeof block);
        if (got < 0 && errno == EINTR)
            continue;
        if (got < 0 || bytes.size() + static_cast<size_t>(got) > kMsiSignatureLimit) {
            const int saved = got < 0 ? errno : EFBIG;
            ::close(fd);
            errno = saved;
            return false;
        }
        if (got == 0)
            break;
        bytes.insert(bytes.end(), block, block + got);
    }
    ::close(fd);
    return true;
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
    std::vector<BYTE> signature;
    if (!ReadSignatureFile(*path + ".p7s", signature) || signature.empty()) {
        ::close(content);
        return TRUST_E_NOSIGNATURE;
    }

    CRYPT_VERIFY_MESSAGE_PARA para{};
    para.cbSize = sizeof para;
    para.dwMsgAndCertEncodingType = kSignerEncoding;
    PCCERT_CONTEXT signer = nullptr;
    const BOOL verified = VerifyDetachedMessageSignatureOfFile(&para, 0, signature.data(),
                                                               static_cast<DWORD>(signature.size()), content, &signer);
    ::close(content);
    if (verified) {
        *certificate = signer;
        return 0;
    }
    const uint32_t error = GetLastError();
    if (error == static_cast<uint32_t>(CRYPT_E_HASH_VALUE) || error == static_cast<uint32_t>(NTE_BAD_SIGNATURE))
        return TRUST_E_BAD_DIGEST;
    return TRUST_E_NOSIGNATURE;
}

} // namespace qelwin
