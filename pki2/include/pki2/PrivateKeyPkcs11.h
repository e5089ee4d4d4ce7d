// A key of a PKCS#11 token as the provider hands it out: it holds the
// public-key object of the pair; the private half is found again by CKA_ID
// (after a login) whenever it is needed.
#pragma once

#include "pki2/Export.h"
#include "pki2/IPrivateKey.h"
#include "pki2/Pkcs11Object.h"

#include <memory>

namespace QelCertMgrc {
class PublicKey;
}

namespace QelPKI2Lib {

class ProviderPkcs11;

class QELPKI2_EXPORT PrivateKeyPkcs11 : public IPrivateKey, public Pkcs11Object {
public:
    PrivateKeyPkcs11(ProviderPkcs11* provider, std::unique_ptr<QelCertMgrc::PublicKey> publicKey, Bytes proof);
    ~PrivateKeyPkcs11() override;

    void DeleteKey() override;
    std::unique_ptr<IPrivateKey> Clone() const override;
    WString GetKeyID() const override { return m_keyId; }
    // Computed from the token's attributes once, unless set.
    uint32_t GetKeySpec() const override;
    bool IsEsignKey() override;
    int GetKeySize() override;
    KeyGenerateAlgorithms GetAlg() const override;
    void SignData(const std::string& hashName, int padding, const Bytes& data, Bytes& signature) override;
    EVP_PKEY* GetPublicEVP_PKEY() override;
    // The private half where the token lets it out (213 when sensitive).
    EVP_PKEY* GetPrivateEVP_PKEY() override;
    void GetAttributeSmartCardInfo(std::string& oid, Bytes& value) override;
    void GetAttribute_eOPCardKOVData(std::string& oid, Bytes& data) override;
    Bytes GetCorrespondingCert() override;
    void DeleteCorrespondingCert() override;
    void ImportRequest(const qelstd::QelBasicString<char>& requestPem) override;
    void ImportCertificateImpl(const Bytes& certificateDer) override;

    const QelCertMgrc::PublicKey* GetPublicKeyObject() const;
    ProviderPkcs11* GetProvider() const { return m_provider; }
    void SetName(const WString& name) { m_keyName = name; }

protected:
    bool GetPublicKeyBlobStruc(Bytes& blob) override;

private:
    // The provider, while the session the key was found in lasts; 102
    // otherwise (the provider may be gone).
    ProviderPkcs11& LiveProvider() const;

    ProviderPkcs11* m_provider;
    Bytes m_proof;
    WString m_keyId;
};

} // namespace QelPKI2Lib
