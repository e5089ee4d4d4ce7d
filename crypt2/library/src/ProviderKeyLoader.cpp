#include "library/ProviderKeyLoader.h"

#include "library/CryptEngines.h"

#include <crypt2/CryptException.h>
#include <crypt2/CryptKey.h>
#include <crypt2/X509Certificate.h>

#include <platform/TextConv.h>

#include <openssl/evp.h>

#include <memory>

namespace QelCrypt2Lib {

EVP_PKEY* LoadProviderKey(const std::wstring& providerName, uint32_t providerType, uint32_t keySpec,
                          const std::wstring& containerName)
{
    const std::optional<std::string> container = qelwin::WideToUtf8(containerName);
    KeyLoadingLock lock;
    if (!SetKeyProvider(lock, providerName.c_str(), providerType, keySpec))
        ThrowCryptException(101, L"Cannot set up engine.");
    ENGINE* engine = GetKeyEngine(lock);
    if (engine == nullptr)
        ThrowCryptException(101, L"Cannot get engine.");
    EVP_PKEY* key = container ? LoadEnginePrivateKey(lock, engine, container->c_str()) : nullptr;
    const bool attached = key != nullptr && AttachKeyEngine(key, engine);
    ReleaseEngine(engine);
    if (!attached) {
        EVP_PKEY_free(key);
        ThrowCryptException(107, L"");
    }
    return key;
}

void AttachPrivateKey(X509Certificate& certificate, EVP_PKEY* key)
{
    std::unique_ptr<CryptKey> wrapped(CryptKey::FromEvpPkey(key));
    EVP_PKEY_free(key);
    if (!wrapped)
        ThrowCryptException(107, L"");
    certificate.SetPrivateKey(wrapped.get());
}

} // namespace QelCrypt2Lib
