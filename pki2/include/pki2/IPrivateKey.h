// The abstract private key of a provider; the members every key shares, the
// key-flag matching of the providers' key cache, the public-key hash, the
// certificate import and CMS signing through the key's own SignData.
#pragma once

#include "pki2/Export.h"
#include "pki2/IProvider.h"
#include "pki2/KeyFlags.h"

#include <common/QelContainers.h>

#include <openssl/evp.h>

#include <memory>
#include <string>

namespace QelCrypt2Lib {
class CryptKey;
class X509Certificate;
} // namespace QelCrypt2Lib

namespace QelPKI2Lib {

class QELPKI2_EXPORT IPrivateKey {
public:
    enum KeyGenerateAlgorithms { AlgUnknown = 0, AlgRSA = 1, AlgECC = 2 };
    using WString = qelstd::QelBasicString<wchar_t>;
    using Bytes = qelstd::QelArray<unsigned char>;

    IPrivateKey();
    explicit IPrivateKey(WString fullContainerName);
    IPrivateKey& operator=(const IPrivateKey& other);
    virtual ~IPrivateKey();

    virtual void DeleteKey() = 0;
    virtual std::unique_ptr<IPrivateKey> Clone() const = 0;
    virtual WString GetName() const { return m_keyName; }
    virtual WString GetKeyID() const { return GetName(); }
    virtual uint32_t GetKeySpec() const { return m_keyFlags; }
    virtual uint32_t GetKeySpecExtended() const { return GetKeySpec(); }
    // SignEsign (0x04) is kept as Sign (0x01).
    virtual void SetKeySpec(uint32_t flags);
    virtual bool IsSignatureKey() const { return (GetKeySpec() & Sign) != 0; }
    virtual bool IsEsignKey() = 0;
    virtual bool IsEncryptionKey() const { return (GetKeySpec() & SignDecrypt) != 0; }
    virtual int GetKeySize() = 0;
    virtual KeyGenerateAlgorithms GetAlg() const { return static_cast<KeyGenerateAlgorithms>(m_algorithm); }
    // The signature of a digest: hash name "Sha256" and the like with
    // padding 1 (PKCS#1 v1.5) or 6 (PSS); an empty name and -1 for ECDSA,
    // whose signature is r and s of equal length.
    virtual void SignData(const std::string& hashName, int padding, const Bytes& data, Bytes& signature) = 0;
    // A CMS message that embeds the data, signed with the digest of the
    // certificate's own signature algorithm; the certificate must be the
    // key's and keeps the attached key afterwards.
    virtual Bytes CmsSign(QelCrypt2Lib::X509Certificate& certificate, const Bytes& data);
    // New OpenSSL keys of the caller's.
    virtual EVP_PKEY* GetPublicEVP_PKEY() = 0;
    virtual EVP_PKEY* GetPrivateEVP_PKEY() = 0;
    // The private key as PKCS#1 RSAPrivateKey or SEC 1 ECPrivateKey DER.
    virtual Bytes GetPrivateKey();
    // That DER in PEM armour, 76 characters a line, no line feed at the end;
    // empty for a key that is neither RSA nor EC.
    virtual std::string GetPrivateKeyPEM();
    virtual Bytes GetPublicKeyHash();
    // A crypto-library key whose private operation signs through SignData.
    virtual std::unique_ptr<QelCrypt2Lib::CryptKey> GetCryptKey();
    // The authority's smart-card-info request attribute of the key's
    // key-origin proof.
    virtual void GetAttributeSmartCardInfo(std::string& oid, Bytes& value) = 0;
    // The Czech eID card's key-origin data of the key, from its minidriver.
    virtual void GetAttribute_eOPCardKOVData(std::string& oid, Bytes& data);
    virtual Bytes GetCorrespondingCert() = 0;
    // False also when looking the certificate up fails.
    virtual bool HasCert();
    virtual void ImportCertificate(const Bytes& certificateDer);
    virtual void DeleteCorrespondingCert() = 0;
    virtual void ImportRequest(const qelstd::QelBasicString<char>& requestPem) = 0;
    virtual std::string ExportRequest();
    virtual void DeleteRequest();
    virtual WString GetProviderName() const { return m_providerName; }
    virtual IProvider::ProviderTypes GetProviderType() const { return m_providerType; }
    virtual void SetAsDefaultContainer();
    virtual void ImportCertificateImpl(const Bytes& certificateDer) = 0;

    // The name (or the key ID) is the key's and the flags match its key spec.
    bool Equals(const WString& name, uint32_t flags) const;
    bool IsRSA() const { return GetAlg() == AlgRSA; }
    bool IsECC() const { return GetAlg() == AlgECC; }
    const WString& GetReaderName() const { return m_readerName; }
    int GetCertState() const { return m_hasCert; }
    const Bytes& GetCachedCert() const { return m_cert; }

protected:
    // The key's public-key blob of the Windows providers; false without one.
    virtual bool GetPublicKeyBlobStruc(Bytes&) { return false; }
    bool IsKeySpecMatche(uint32_t requested) const;
    // They share a bit of 0x1F, or they are equal.
    static bool IsKeySpecMatche(uint32_t a, uint32_t b);
    // The authority's smart-card-info request attribute (OID and DER value)
    // of a key-origin proof read from the card (212 when it has none).
    void GetAttributeSmartCardInfo(const Bytes& proof, std::string& oid, Bytes& value) const;

    uint32_t m_keyFlags = 0;
    int m_keySize = 0;
    WString m_keyName;
    WString m_providerName;
    IProvider::ProviderTypes m_providerType = IProvider::CspRsaFull;
    int m_algorithm = AlgUnknown;
    int m_hasCert = -1;
    Bytes m_cert;
    WString m_readerName;
};

} // namespace QelPKI2Lib
