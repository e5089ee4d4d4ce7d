// A private key held by a CNG key storage provider: signatures with
// NCryptSignHash (RSA PKCS#1 v1.5 or PSS, ECDSA), the public and private key
// from CNG key blobs as OpenSSL keys, the certificate stored with the key,
// and the request, key-proof and default-container questions through the
// owning provider.
#pragma once

#include "pki2/Export.h"
#include "pki2/IPrivateKey.h"
#include "pki2/OwningProvider.h"
#include "pki2/RsaKeyBlobParts.h"

#include <cstdint>
#include <string>

namespace QelPKI2Lib {

class QELPKI2_EXPORT PrivateKeyCNG : public IPrivateKey {
public:
    using KeyHandle = uintptr_t;

    PrivateKeyCNG(KeyHandle key, WString name);
    ~PrivateKeyCNG() override;
    PrivateKeyCNG(const PrivateKeyCNG&) = delete;
    PrivateKeyCNG& operator=(const PrivateKeyCNG&) = delete;

    void DeleteKey() override;
    std::unique_ptr<IPrivateKey> Clone() const override;
    WString GetName() const override;
    uint32_t GetKeySpec() const override;
    bool IsEsignKey() override;
    int GetKeySize() override;
    KeyGenerateAlgorithms GetAlg() const override;
    void SignData(const std::string& hashName, int padding, const Bytes& data, Bytes& signature) override;
    EVP_PKEY* GetPublicEVP_PKEY() override;
    EVP_PKEY* GetPrivateEVP_PKEY() override;
    void GetAttributeSmartCardInfo(std::string& oid, Bytes& value) override;
    Bytes GetCorrespondingCert() override;
    bool HasCert() override;
    void DeleteCorrespondingCert() override;
    void ImportRequest(const qelstd::QelBasicString<char>& requestPem) override;
    std::string ExportRequest() override;
    void DeleteRequest() override;
    void SetAsDefaultContainer() override;
    void ImportCertificateImpl(const Bytes& certificateDer) override;

    // A PUBLICBLOB size query answers; false, with a warning, otherwise.
    bool CheckKeyIsValid() const;
    bool ExportKey(Bytes& blob, const wchar_t* blobType) const;
    // A BCRYPT RSA public ("RSA1") or full private ("RSA3") blob; 215 for
    // another magic or a blob shorter than its sizes.
    static void ParseKeyBlobStructure(const Bytes& blob, RsaKeyBlobParts& parts);
    static EVP_PKEY* GetPublicRSAKey(const Bytes& blob);
    static EVP_PKEY* GetPrivateRSAKey(const Bytes& blob);
    // A BCRYPT ECC blob of a NIST curve; 216 for another magic or a blob
    // shorter than its sizes.
    static EVP_PKEY* GetPublicECCKey(const Bytes& blob);
    static EVP_PKEY* GetPrivateECCKey(const Bytes& blob);
    // 208 when the provider refuses the property.
    void GetProperty(const wchar_t* property, unsigned char* buffer, unsigned long& size, unsigned long flags) const;
    WString GetStringProperty(const wchar_t* property, unsigned long flags) const;
    // The CNG hash name of the library's ("Sha256" -> "SHA256"); 101 otherwise.
    static std::wstring ToCngHashName(const std::string& hashName);
    // The key flags of a CNG key usage.
    static uint32_t KeyUsageToKeyFlags(uint32_t usage);

    void SetProvider(IProvider* provider);
    void SetAlgorithm(KeyGenerateAlgorithms algorithm) { m_algorithm = algorithm; }
    void SetParentWindow(void* window) { m_parentWindow = window; }

protected:
    bool GetPublicKeyBlobStruc(Bytes& blob) override;

private:
    static int AlgorithmOfName(const WString& name);
    static std::wstring StatusText(int32_t status);
    // The user's consent to export the private key.
    static bool ConfirmExport(const WString& keyName);
    // The encoded bytes of the certificate's context (219 when it is none).
    static Bytes EncodedCertificate(const Bytes& der);

    KeyHandle m_key;
    void* m_parentWindow = nullptr;
    OwningProvider m_owner;
};

} // namespace QelPKI2Lib
