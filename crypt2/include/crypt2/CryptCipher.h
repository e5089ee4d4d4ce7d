// A streaming symmetric cipher over OpenSSL's EVP interface: Triple DES or
// AES in ECB, CBC or (AES only) CCM mode.
#pragma once

#include "crypt2/CryptTypes.h"

#include <openssl/evp.h>

#include <cstddef>

namespace QelCrypt2Lib {

class CipherParameters {
public:
    virtual ~CipherParameters() = default;
};

// The caller owns the bytes; the IV must be as long as the cipher's.
class ParametersWithIV : public CipherParameters {
public:
    ParametersWithIV(const unsigned char* iv, size_t length) : m_iv(iv), m_length(length) {}
    const unsigned char* GetIV() const { return m_iv; }
    size_t GetLength() const { return m_length; }

private:
    const unsigned char* m_iv;
    size_t m_length;
};

class CCMParameters : public CipherParameters {
public:
    // tag: the expected tag when decrypting, null when encrypting;
    // messageLength: the total length of the data to come.
    CCMParameters(const unsigned char* nonce, size_t nonceLength, const unsigned char* tag, size_t tagLength,
                  size_t messageLength)
        : m_nonce(nonce), m_nonceLength(nonceLength), m_tag(tag), m_tagLength(tagLength),
          m_messageLength(messageLength)
    {
    }
    const unsigned char* GetNonce() const { return m_nonce; }
    size_t GetNonceLength() const { return m_nonceLength; }
    const unsigned char* GetTag() const { return m_tag; }
    size_t GetTagLength() const { return m_tagLength; }
    size_t GetMessageLength() const { return m_messageLength; }

private:
    const unsigned char* m_nonce;
    size_t m_nonceLength;
    const unsigned char* m_tag;
    size_t m_tagLength;
    size_t m_messageLength;
};

class CryptCipher {
public:
    enum Algorithm { algDes3 = 1, algAes128 = 2, algAes192 = 3, algAes256 = 4 };
    enum Mode { modeEcb = 1, modeCbc = 2, modeCcm = 3 };
    enum Operation { opNone = 0, opEncrypt = 1, opDecrypt = 2 };

    CryptCipher(int algorithm, int mode);
    CryptCipher(const CryptCipher&) = delete;
    CryptCipher& operator=(const CryptCipher&) = delete;
    virtual ~CryptCipher();

    // The key must be as long as the cipher's key.
    void Init(int operation, const ByteArray& key, const CipherParameters* params, bool noPadding);
    // Builds ParametersWithIV over `iv` (null: none).
    void Init(int operation, const ByteArray& key, const ByteArray* iv, bool noPadding);
    int Update(const ByteArray& input, ByteArray& output);
    int Update(const unsigned char* input, size_t length, ByteArray& output);
    // For CCM encryption the output is the tag.
    int Final(ByteArray& output);
    void GenerateKey(ByteArray& output) const;

private:
    const EVP_CIPHER* Cipher() const;
    void InitWithIV(const ByteArray& key, const ParametersWithIV& params);
    void InitCcm(const ByteArray& key, const CCMParameters& params);
    void InitContext(const EVP_CIPHER* cipher, const unsigned char* key, const unsigned char* iv);

    EVP_CIPHER_CTX* m_ctx;
    int m_algorithm;
    int m_mode;
    int m_operation = opNone;
    int m_tagLength = 0;
};

} // namespace QelCrypt2Lib
