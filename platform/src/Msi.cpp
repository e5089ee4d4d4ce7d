#include "platform/Msi.h"

#include "platform/CryptoApiVerify.h"
#include "platform/LastError.h"
#include "platform/RegularFile.h"
#include "platform/Utf16Text.h"
#include "platform/WinError.h"

#include <cerrno>
#include <string>
#include <unistd.h>
#include <vector>

namespace qelwin {
namespace {

constexpr int32_t kHresultOfWin32 = static_cast<int32_t>(0x80070000);

// The whole file, or false with errno.
bool ReadWholeFile(const std::string& path, std::vector<BYTE>& bytes)
{
    const int fd = OpenRegularFile(path);
    if (fd < 0)
        return false;
    bytes.clear();
    BYTE block[65536];
    for (;;) {
        const ssize_t got = ::read(fd, block, sizeof block);
        if (got < 0 && errno == EINTR)
            continue;
        if (got < 0) {
            const int saved = errno;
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
    std::vector<BYTE> content;
    if (!ReadWholeFile(*path, content))
        return kHresultOfWin32 | static_cast<int32_t>(WinErrorFromErrno(errno));
    std::vector<BYTE> signature;
    if (!ReadWholeFile(*path + ".p7s", signature) || signature.empty())
        return TRUST_E_NOSIGNATURE;

    CRYPT_VERIFY_MESSAGE_PARA para{};
    para.cbSize = sizeof para;
    para.dwMsgAndCertEncodingType = kSignerEncoding;
    const BYTE* contents[] = {content.data()};
    const DWORD lengths[] = {static_cast<DWORD>(content.size())};
    PCCERT_CONTEXT signer = nullptr;
    if (CryptVerifyDetachedMessageSignature(&para, 0, signature.data(), static_cast<DWORD>(signature.size()), 1,
                                            contents, lengths, &signer)) {
        *certificate = signer;
        return 0;
    }
    const uint32_t error = GetLastError();
    if (error == static_cast<uint32_t>(CRYPT_E_HASH_VALUE) || error == static_cast<uint32_t>(NTE_BAD_SIGNATURE))
        return TRUST_E_BAD_DIGEST;
    return TRUST_E_NOSIGNATURE;
}

} // namespace qelwin
