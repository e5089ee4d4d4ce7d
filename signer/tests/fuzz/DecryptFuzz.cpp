#include <cstddef>
#include <cstdint>
#include <vector>

#include "platform/CryptoApiStore.h"
#include "signer/cryptoapi/TCryptoapi.h"

// Decryption of any bytes with an empty store: the message is read and its
// recipients looked for.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::vector<uint8_t> message(data, data + size);
    TCryptoapi api;
    qelwin::HCERTSTORE store = qelwin::CertOpenStore(qelwin::CERT_STORE_PROV_MEMORY, 0, 0, 0, nullptr);
    std::vector<uint8_t> content;
    api.DecryptMessage(store, message, content);
    qelwin::CertCloseStore(store, 0);
    return 0;
}
