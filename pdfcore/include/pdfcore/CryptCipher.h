// The engine's symmetric ciphers over OpenSSL: AES in four modes and RC4
// (from OpenSSL's legacy provider), with PKCS#7 padding in the block modes.
#pragma once

#include "pdfcore/TextConversions.h"

#include <cstddef>

typedef struct evp_cipher_st EVP_CIPHER;

namespace QelPDFCoreLib {

class CryptCipher {
public:
    virtual ~CryptCipher();
    CryptCipher(const CryptCipher&) = delete;
    CryptCipher& operator=(const CryptCipher&) = delete;

    PDFBytes Encrypt(const unsigned char* data, size_t length);
    PDFBytes Encrypt(const PDFBytes& data) { return Encrypt(data.data(), data.size()); }
    PDFBytes Decrypt(const unsigned char* data, size_t length);
    PDFBytes Decrypt(const PDFBytes& data) { return Decrypt(data.data(), data.size()); }
    // PDFException 17 when OpenSSL refuses a step.
    PDFBytes Perform(const unsigned char* data, size_t length, bool decrypt);

protected:
    // Takes the cipher; copies key and vector (empty: none).
    CryptCipher(EVP_CIPHER* cipher, bool fixedKeyLength, const PDFBytes& key, const PDFBytes& iv);

private:
    EVP_CIPHER* m_pCipher;
    bool m_bFixedKeyLength;
    PDFBytes m_aKey;
    PDFBytes m_aIv;
};

class AES : public CryptCipher {
public:
    // Modes: 0 CBC, 1 ECB, 2 CFB (128-bit feedback), 3 OFB. PDFException 17
    // "Unsupported key bit length" for keys other than 128, 192 or 256 bits,
    // 3 "Invalid value of OperationMode" for another mode.
    AES(int keyBits, int mode, const PDFBytes& key, const PDFBytes& iv);
};

class RC4 : public CryptCipher {
public:
    explicit RC4(const PDFBytes& key);
};

} // namespace QelPDFCoreLib
