/*
 * Opens the provider context that holds a certificate's private key, going by the key provider
 * property stored with the certificate.
 */
#include "platform/CryptoApiCertKey.h"

#include "platform/CryptoApiProvider.h"
#include "platform/LastError.h"
#include "platform/TextConv.h"
#include "platform/WinError.h"

namespace qelwin {

// The key specification and the free flag are written only on success, and both pointers may be
// null.
BOOL CryptAcquireCertificatePrivateKey(PCCERT_CONTEXT certificate, DWORD flags, void* /*reserved*/,
                                       HCRYPTPROV* provider, DWORD* keySpec, BOOL* callerFreeProvider) {
    if (certificate == nullptr || provider == nullptr) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return 0;
    }
    *provider = 0;
    if (flags != 0) {
        SetLastError(static_cast<uint32_t>(NTE_BAD_FLAGS));
        return 0;
    }
    const CertContext* platform = PlatformCertificate(certificate);
    // A handle that is not in the table ends here as well, and its E_INVALIDARG is replaced by
    // CRYPT_E_NO_KEY_PROPERTY.
    if (platform == nullptr || !platform->KeyProvInfo()) {
        SetLastError(CRYPT_E_NO_KEY_PROPERTY);
        return 0;
    }
    const CertKeyProvInfo& info = *platform->KeyProvInfo();
    const auto container = WideToUtf8(info.containerName);
    const auto name = WideToUtf8(info.providerName);
    if (!container || !name || container->empty()) {
        SetLastError(CRYPT_E_NO_KEY_PROPERTY);
        return 0;
    }
    // An empty provider name goes as null, which leaves the choice to the provider type.
    if (!CryptAcquireContextA(provider, container->c_str(), name->empty() ? nullptr : name->c_str(),
                              info.providerType, 0))
        return 0;
    if (keySpec != nullptr)
        *keySpec = info.keySpec;
    // The context was acquired for this call and is not cached, so the caller has to release it.
    if (callerFreeProvider != nullptr)
        *callerFreeProvider = 1;
    return 1;
}

} // namespace qelwin
