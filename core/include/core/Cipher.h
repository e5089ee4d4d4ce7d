// A symmetric cipher over OpenSSL's EVP interface: the cipher, its key, its
// IV and whether OpenSSL's own block padding is used.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

typedef struct evp_cipher_st EVP_CIPHER;

namespace Tarnel {
namespace Core {

class Cipher {
public:
    virtual ~Cipher();
    // A new cipher of the same class with the same cipher, key, IV and padding flag.
    virtual Cipher* Clone() const = 0;

    std::vector<uint8_t> Encrypt(const std::vector<uint8_t>& data) const;
    std::vector<uint8_t> Decrypt(const std::vector<uint8_t>& data) const;
    size_t BlockSize() const;

    // 1 turns OpenSSL's PKCS padding off.
    void SetPaddingOff(uint32_t paddingOff) { paddingOff_ = paddingOff; }
    uint32_t PaddingOff() const { return paddingOff_; }

    const EVP_CIPHER* EvpCipher() const { return cipher_; }
    const std::vector<uint8_t>& Key() const { return key_; }
    const std::vector<uint8_t>& Iv() const { return iv_; }

protected:
    Cipher(const EVP_CIPHER* cipher, std::vector<uint8_t> key, std::vector<uint8_t> iv);
    Cipher(const Cipher& other);
    Cipher& operator=(const Cipher&) = delete;

private:
    std::vector<uint8_t> Crypt(const std::vector<uint8_t>& data, bool encrypt) const;

    const EVP_CIPHER* cipher_;
    std::vector<uint8_t> key_;
    std::vector<uint8_t> iv_;
    uint32_t paddingOff_ = 0;
};

} // namespace Core
} // namespace Tarnel
