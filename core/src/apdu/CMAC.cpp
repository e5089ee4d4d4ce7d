/*
 * Computes a CMAC through OpenSSL's EVP_MAC interface, with the key and block cipher taken from
 * the Cipher held by the MAC base class. The constructor sets up one context, which Compute
 * initialises anew for each message.
 */
#include "core/CMAC.h"

#include <openssl/core_names.h>
#include <openssl/evp.h>
#include <openssl/params.h>

#include "common/CoreExceptions.h"

namespace Tarnel {
namespace Core {

namespace {
[[noreturn]] void ThrowInternal(const wchar_t* message)
{
    throw TarnelCoreException(TarnelCoreException::InternalError, message);
}
} // namespace

CMAC::CMAC(const Cipher& cipher) : MAC(cipher)
{
    mac_ = EVP_MAC_fetch(nullptr, "CMAC", nullptr);
    if (mac_)
        ctx_ = EVP_MAC_CTX_new(mac_);
    if (!ctx_) {
        // ~CMAC does not run when its constructor throws, so the fetched algorithm is released
        // here. EVP_MAC_free accepts null, which covers a failed fetch.
        EVP_MAC_free(mac_);
        mac_ = nullptr;
        ThrowInternal(L"CMAC_CTX_new() returned NULL.");
    }
}

CMAC::~CMAC()
{
    EVP_MAC_CTX_free(ctx_);
    EVP_MAC_free(mac_);
}

std::vector<uint8_t> CMAC::Compute(const uint8_t* data, size_t length)
{
    if (data == nullptr && length != 0)
        throw TarnelCoreException(TarnelCoreException::InvalidParameter, L"data == NULL && dataLen != 0");

    const char* cipherName = EVP_CIPHER_get0_name(cipher_->EvpCipher());
    OSSL_PARAM params[] = {
        OSSL_PARAM_construct_utf8_string(OSSL_MAC_PARAM_CIPHER, const_cast<char*>(cipherName), 0),
        OSSL_PARAM_construct_end(),
    };
    const std::vector<uint8_t>& key = cipher_->Key();
    // Giving the key again on each call restarts the context, so nothing of an earlier message
    // enters this checksum.
    if (cipherName == nullptr || EVP_MAC_init(ctx_, key.data(), key.size(), params) != 1)
        ThrowInternal(L"CMAC_Init() failed.");
    if (length != 0 && EVP_MAC_update(ctx_, data, length) != 1)
        ThrowInternal(L"CMAC_Update() failed.");
    std::vector<uint8_t> out(cipher_->BlockSize());
    size_t written = 0;
    if (EVP_MAC_final(ctx_, out.data(), &written, out.size()) != 1)
        ThrowInternal(L"CMAC_Final() failed.");
    out.resize(written);
    return out;
}

std::vector<uint8_t> CMAC::Compute(const std::vector<uint8_t>& data)
{
    return Compute(data.data(), data.size());
}

MAC* CMAC::Clone() const
{
    // The copy gets its own cipher and its own context, so the two can be used and destroyed
    // apart.
    return new CMAC(*cipher_);
}

} // namespace Core
} // namespace Tarnel
