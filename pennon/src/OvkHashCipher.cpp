// Base64, digests, RSA encryption with a certificate's key and symmetric
// ciphers: binary data crosses these functions as Base64 text.
#include "Base64Texts.h"
#include "HandleRegistry.h"
#include "OutputBuffers.h"
#include "OvkStatus.h"
#include "StoreOperations.h"

#include <pennon/QelPennon.h>

#include <crypt2/Base64.h>
#include <crypt2/CryptCipher.h>
#include <crypt2/CryptException.h>
#include <crypt2/CryptHash.h>
#include <crypt2/CryptKeyRSA.h>
#include <crypt2/X509Certificate.h>

#include <openssl/crypto.h>
#include <openssl/rsa.h>

#include <functional>
#include <memory>

namespace {

using QelCrypt2Lib::ByteArray;
using QelCrypt2Lib::CryptException;
using QelPennon::CryptStatus;

ByteArray Decoded(const char* text)
{
    return QelPennon::DecodeBase64(text);
}

int32_t EncodedOut(const ByteArray& bytes, char** out)
{
    return QelPennon::CopyBase64Out(bytes, out);
}

void Wipe(ByteArray& bytes)
{
    if (!bytes.empty())
        OPENSSL_cleanse(bytes.data(), bytes.size());
}

int32_t CipherInit(CipherHandle* cipher, const char* key, const char* iv, int32_t noPadding, int operation)
{
    if (!QelPennon::IsLibraryStarted())
        return OVK_E_INIT_FAILED;
    QelPennon::CipherRecord* record = QelPennon::ValidateCipherHandle(cipher);
    if (record == nullptr)
        return OVK_NTE_INVALID_HANDLE;
    if (key == nullptr)
        return OVK_NTE_INVALID_PARAMETER;
    ByteArray keyBytes;
    ByteArray ivBytes;
    int32_t status = 0;
    try {
        keyBytes = Decoded(key);
        if (iv != nullptr)
            ivBytes = Decoded(iv);
        record->cipher->Init(operation, keyBytes, iv != nullptr ? &ivBytes : nullptr, noPadding == 1);
    } catch (const CryptException& e) {
        status = CryptStatus(e.GetErrorNumber());
    } catch (...) {
        status = OVK_NTE_FAIL;
    }
    Wipe(keyBytes);
    return status;
}

// Validates the handle and the output, lets `produce` fill the bytes and
// hands them out as Base64; the bytes are wiped either way. `noCipher` is
// the answer for a handle that holds no cipher.
int32_t CipherOutput(CipherHandle* cipher, bool inputGiven, char** out, int32_t noCipher,
                     const std::function<void(QelCrypt2Lib::CryptCipher&, ByteArray&)>& produce)
{
    if (!QelPennon::IsLibraryStarted())
        return OVK_E_INIT_FAILED;
    QelPennon::CipherRecord* record = QelPennon::ValidateCipherHandle(cipher);
    if (record == nullptr)
        return OVK_NTE_INVALID_HANDLE;
    if (!inputGiven || out == nullptr)
        return OVK_NTE_INVALID_PARAMETER;
    if (!record->cipher)
        return noCipher;
    ByteArray produced;
    int32_t status = 0;
    try {
        produce(*record->cipher, produced);
        status = EncodedOut(produced, out);
    } catch (const CryptException& e) {
        status = CryptStatus(e.GetErrorNumber());
    }
    Wipe(produced);
    return status;
}

int32_t CipherUpdate(CipherHandle* cipher, const char* data, char** out, int32_t noCipher)
{
    return CipherOutput(cipher, data != nullptr, out, noCipher,
                        [&](QelCrypt2Lib::CryptCipher& c, ByteArray& produced) { c.Update(Decoded(data), produced); });
}

int32_t CipherFinal(CipherHandle* cipher, char** out, int32_t noCipher)
{
    return CipherOutput(cipher, true, out, noCipher,
                        [](QelCrypt2Lib::CryptCipher& c, ByteArray& produced) { c.Final(produced); });
}

constexpr int32_t kEncryptError = QelPennon::CryptStatus(189);
constexpr int32_t kDecryptError = QelPennon::CryptStatus(190);

} // namespace

extern "C" {

int32_t OvkBase64Decode(const char* text, unsigned char** out, int32_t* outLength)
{
    if (!QelPennon::IsLibraryStarted())
        return OVK_E_INIT_FAILED;
    if (text == nullptr || out == nullptr || outLength == nullptr)
        return OVK_NTE_INVALID_PARAMETER;
    try {
        const ByteArray bytes = Decoded(text);
        if (bytes.empty()) {
            *out = nullptr;
            *outLength = 0;
            return CryptStatus(111);
        }
        return QelPennon::CopyBytes(std::vector<unsigned char>(bytes.begin(), bytes.end()), out, outLength);
    } catch (const CryptException& e) {
        return CryptStatus(e.GetErrorNumber());
    }
}

int32_t OvkBase64Encode(const unsigned char* data, int32_t length, char** out)
{
    if (!QelPennon::IsLibraryStarted())
        return OVK_E_INIT_FAILED;
    if (data == nullptr || out == nullptr || length < 0)
        return OVK_NTE_INVALID_PARAMETER;
    try {
        std::string text;
        QelCrypt2Lib::Base64Encode(data, static_cast<size_t>(length), text, 0);
        if (text.empty()) {
            *out = nullptr;
            return CryptStatus(110);
        }
        return QelPennon::CopyNarrowText(text, out);
    } catch (const CryptException& e) {
        return CryptStatus(e.GetErrorNumber());
    }
}

int32_t OvkComputeHash(const char* data, int32_t hashType, char** out)
{
    if (!QelPennon::IsLibraryStarted())
        return OVK_E_INIT_FAILED;
    if (data == nullptr || out == nullptr)
        return OVK_NTE_INVALID_PARAMETER;
    try {
        const ByteArray input = Decoded(data);
        QelCrypt2Lib::CryptHash hash(hashType);
        hash.Update(input);
        ByteArray digest;
        hash.Final(digest);
        if (digest.empty()) {
            *out = nullptr;
            return CryptStatus(116);
        }
        return EncodedOut(digest, out);
    } catch (const CryptException& e) {
        return CryptStatus(e.GetErrorNumber());
    }
}

int32_t OvkCertificatePublicEncrypt(const char* certificate, const char* data, char** out)
{
    if (!QelPennon::IsLibraryStarted())
        return OVK_E_INIT_FAILED;
    if (certificate == nullptr || data == nullptr || out == nullptr)
        return OVK_NTE_INVALID_PARAMETER;
    try {
        const QelCrypt2Lib::X509Certificate cert(certificate);
        QelCrypt2Lib::CryptKeyRSA key;
        key.ImportFromCertificate(cert, QelCrypt2Lib::KeyRsaPublic);
        ByteArray input = Decoded(data);
        const ByteArray encrypted = key.PublicEncrypt(input, RSA_PKCS1_PADDING);
        Wipe(input);
        return EncodedOut(encrypted, out);
    } catch (const CryptException& e) {
        return CryptStatus(e.GetErrorNumber());
    }
}

int32_t OvkCertificatePrivateDecrypt(CertStoreHandle* store, const char* certificate, const char* data, char** out)
{
    if (!QelPennon::IsLibraryStarted())
        return OVK_E_INIT_FAILED;
    QelPennon::CertStoreRecord* record = QelPennon::ValidateCertStoreHandle(store);
    if (record == nullptr)
        return OVK_NTE_INVALID_HANDLE;
    if (certificate == nullptr || data == nullptr || out == nullptr)
        return OVK_NTE_INVALID_PARAMETER;
    ByteArray plain;
    try {
        QelCrypt2Lib::X509Certificate cert(certificate);
        QelPennon::FindCertificateWithKey(*record, cert);
        auto* key = dynamic_cast<QelCrypt2Lib::CryptKeyRSA*>(cert.GetPrivateKey());
        if (key == nullptr)
            return CryptStatus(113);
        const ByteArray input = Decoded(data);
        plain = key->PrivateDecrypt(input, RSA_PKCS1_PADDING);
        const int32_t status = EncodedOut(plain, out);
        Wipe(plain);
        QelPennon::ReleaseAfterSigning(*record);
        return status;
    } catch (const CryptException& e) {
        Wipe(plain);
        return CryptStatus(e.GetErrorNumber());
    }
}

int32_t OvkCreateCipher(int32_t algorithm, int32_t mode, CipherHandle** out)
{
    if (!QelPennon::IsLibraryStarted())
        return OVK_E_INIT_FAILED;
    if (out == nullptr)
        return OVK_NTE_INVALID_PARAMETER;
    try {
        auto cipher = std::make_shared<QelCrypt2Lib::CryptCipher>(algorithm, mode);
        QelPennon::CipherRecord* record = QelPennon::HandleRegistry::Instance().Create<QelPennon::CipherRecord>();
        record->cipher = std::move(cipher);
        *out = reinterpret_cast<CipherHandle*>(record);
        return 0;
    } catch (const CryptException& e) {
        return CryptStatus(e.GetErrorNumber());
    } catch (...) {
        return OVK_NTE_NO_MEMORY;
    }
}

int32_t OvkFreeCipher(CipherHandle* cipher)
{
    if (!QelPennon::IsLibraryStarted())
        return OVK_E_INIT_FAILED;
    return QelPennon::HandleRegistry::Instance().Destroy<QelPennon::CipherRecord>(cipher) ? 0
                                                                                          : OVK_NTE_INVALID_HANDLE;
}

int32_t OvkGenerateSecretKey(CipherHandle* cipher, char** out)
{
    return CipherOutput(cipher, true, out, kEncryptError,
                        [](QelCrypt2Lib::CryptCipher& c, ByteArray& key) { c.GenerateKey(key); });
}

int32_t OvkEncryptInit(CipherHandle* cipher, const char* key, const char* iv, int32_t noPadding)
{
    return CipherInit(cipher, key, iv, noPadding, QelCrypt2Lib::CryptCipher::opEncrypt);
}

int32_t OvkDecryptInit(CipherHandle* cipher, const char* key, const char* iv, int32_t noPadding)
{
    return CipherInit(cipher, key, iv, noPadding, QelCrypt2Lib::CryptCipher::opDecrypt);
}

int32_t OvkEncryptUpdate(CipherHandle* cipher, const char* data, char** out)
{
    return CipherUpdate(cipher, data, out, kEncryptError);
}

int32_t OvkDecryptUpdate(CipherHandle* cipher, const char* data, char** out)
{
    return CipherUpdate(cipher, data, out, kDecryptError);
}

int32_t OvkEncryptFinal(CipherHandle* cipher, char** out)
{
    return CipherFinal(cipher, out, kEncryptError);
}

int32_t OvkDecryptFinal(CipherHandle* cipher, char** out)
{
    return CipherFinal(cipher, out, kDecryptError);
}

} // extern "C"
