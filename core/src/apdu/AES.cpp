/*
 * Picks the OpenSSL cipher for an AES key from the key's length and a mode number, and hands it
 * with key and IV to the Cipher base class, which does the encrypting.
 */
#include "core/AES.h"

#include <openssl/evp.h>

#include "common/CoreExceptions.h"

namespace Tarnel {
namespace Core {

namespace {
const EVP_CIPHER* ChooseCipher(int mode, size_t keyLength)
{
    // The mode is used below as an array index, so this check must come first and each table must
    // keep the order CBC, ECB, CFB128, OFB: a 16-byte key with mode 1 gives AES-128-ECB.
    if (mode < AES::ModeCBC || mode > AES::ModeOFB)
        throw TarnelCoreException(TarnelCoreException::CryptFailed, L"Invalid value of OperationMode");
    switch (keyLength) {
    case 16: {
        const EVP_CIPHER* ciphers[] = {EVP_aes_128_cbc(), EVP_aes_128_ecb(), EVP_aes_128_cfb128(), EVP_aes_128_ofb()};
        return ciphers[mode];
    }
    case 24: {
        const EVP_CIPHER* ciphers[] = {EVP_aes_192_cbc(), EVP_aes_192_ecb(), EVP_aes_192_cfb128(), EVP_aes_192_ofb()};
        return ciphers[mode];
    }
    case 32: {
        const EVP_CIPHER* ciphers[] = {EVP_aes_256_cbc(), EVP_aes_256_ecb(), EVP_aes_256_cfb128(), EVP_aes_256_ofb()};
        return ciphers[mode];
    }
    default:
        throw TarnelCoreException(TarnelCoreException::CryptFailed, L"Unsupported key bit length");
    }
}
} // namespace

AES::AES(int mode, const std::vector<uint8_t>& key, const std::vector<uint8_t>& iv)
    : Cipher(ChooseCipher(mode, key.size()), key, iv)
{
}

Cipher* AES::Clone() const
{
    return new AES(*this);
}

} // namespace Core
} // namespace Tarnel
