// The KSP half of the card-provider test (CNG; apart from the CryptoAPI
// checks, whose error names the CNG header shares).
#include "ProviderChecks.h"

#include "platform/NCrypt.h"

namespace qelprobe {

using namespace qelwin;

bool KspTest() {
    NCRYPT_PROV_HANDLE provider = 0;
    if (NCryptOpenStorageProvider(&provider, MS_SMART_CARD_KEY_STORAGE_PROVIDER, 0) != 0)
        return false;
    void* state = nullptr;
    NCryptKeyName* key = nullptr;
    while (NCryptEnumKeys(provider, nullptr, &key, &state, 0) == 0) {
        NCryptFreeBuffer(key);
        key = nullptr;
    }
    if (state != nullptr)
        NCryptFreeBuffer(state);
    NCryptFreeObject(provider);
    return true;
}

} // namespace qelprobe
