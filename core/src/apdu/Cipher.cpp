/*
 * Runs one-shot encryption and decryption over OpenSSL's EVP interface for derived ciphers such as
 * AES. Encrypt and Decrypt both go through Crypt, which builds a new context for each call from
 * the stored cipher, key, IV and padding flag, so calls do not chain and the object is not
 * changed. Failures are thrown as CryptFailed.
 */
#include "core/Cipher.h"

#include <openssl/crypto.h>
#include <openssl/evp.h>

#include <memory>

#include "common/CoreExceptions.h"

namespace Tarnel {
namespace Core {

namespace {
struct CipherCtxFree {
    void operator()(EVP_CIPHER_CTX* ctx) const { EVP_CIPHER_CTX_free(ctx); }
};

[[noreturn]] void ThrowCrypt(const wchar_t* message)
{
    throw TarnelCoreException(TarnelCoreException::CryptFailed, message);
}
} // namespace

Cipher::Cipher(const EVP_CIPHER* cipher, std::vector<uint8_t> key, std::vector<uint8_t> iv)
    : cipher_(cipher), key_(std::move(key)), iv_(std::move(iv))
{
}

Cipher::Cipher(const Cipher& other)
    : cipher_(other.cipher_), key_(other.key_), iv_(other.iv_), paddingOff_(other.paddingOff_)
{
}

Cipher::~Cipher()
{
    // The buffer is cleared before the vector frees it, so that the key does not linger in
    // released memory.
    if (!key_.empty())
        OPENSSL_cleanse(key_.data(), key_.size());
}

size_t Cipher::BlockSize() const
{
    return static_cast<size_t>(EVP_CIPHER_get_block_size(cipher_));
}

std::vector<uint8_t> Cipher::Encrypt(const std::vector<uint8_t>& data) const
{
    return Crypt(data, true);
}

std::vector<uint8_t> Cipher::Decrypt(const std::vector<uint8_t>& data) const
{
    return Crypt(data, false);
}

std::vector<uint8_t> Cipher::Crypt(const std::vector<uint8_t>& data, bool encrypt) const
{
    const int enc = encrypt ? 1 : 0;
    // The spare 16 bytes hold the block that padding can add: 16 bytes of padded AES-CBC input
    // give 32 bytes of output.
    std::vector<uint8_t> out(data.size() + 16);

    const int ivLength = EVP_CIPHER_get_iv_length(cipher_);
    std::vector<uint8_t> iv = iv_;
    // No IV means zeros in the length the cipher wants. One that is too short is refused, since
    // OpenSSL would read past its end.
    if (iv.empty() && ivLength > 0)
        iv.assign(static_cast<size_t>(ivLength), 0);
    else if (ivLength > 0 && iv.size() < static_cast<size_t>(ivLength))
        ThrowCrypt(L"Error initializing cipher");

    std::unique_ptr<EVP_CIPHER_CTX, CipherCtxFree> ctx(EVP_CIPHER_CTX_new());
    if (!ctx)
        ThrowCrypt(L"Error initializing cipher");

    const unsigned char* ivPtr = iv.empty() ? nullptr : iv.data();
    if (EVP_CIPHER_get_flags(cipher_) & EVP_CIPH_VARIABLE_LENGTH) {
        // Cipher first, then key length, then key: the key can be taken in only once the context
        // knows its length.
        if (EVP_CipherInit_ex(ctx.get(), cipher_, nullptr, nullptr, nullptr, enc) != 1)
            ThrowCrypt(L"Error initializing cipher");
        if (EVP_CIPHER_CTX_set_key_length(ctx.get(), static_cast<int>(key_.size())) != 1)
            ThrowCrypt(L"Error setting key length");
        if (EVP_CipherInit_ex(ctx.get(), nullptr, nullptr, key_.data(), ivPtr, enc) != 1)
            ThrowCrypt(L"Error initializing cipher");
    } else {
        if (static_cast<size_t>(EVP_CIPHER_get_key_length(cipher_)) != key_.size())
            ThrowCrypt(L"Error initializing cipher");
        if (EVP_CipherInit_ex(ctx.get(), cipher_, nullptr, key_.data(), ivPtr, enc) != 1)
            ThrowCrypt(L"Error initializing cipher");
    }
    // With padding off the input must fill whole blocks; 20 bytes of AES-CBC data make the final
    // step fail.
    if (paddingOff_ == 1)
        EVP_CIPHER_CTX_set_padding(ctx.get(), 0);

    int produced = 0;
    if (EVP_CipherUpdate(ctx.get(), out.data(), &produced, data.data(), static_cast<int>(data.size())) != 1)
        ThrowCrypt(L"Error encrypting or decrypting data");
    int last = 0;
    if (EVP_CipherFinal_ex(ctx.get(), out.data() + produced, &last) != 1)
        ThrowCrypt(L"Error finalizing cipher");
    out.resize(static_cast<size_t>(produced + last));
    return out;
}

} // namespace Core
} // namespace Tarnel
