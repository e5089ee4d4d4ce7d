// The abstract key provider: one per CryptoAPI CSP, CNG key storage
// provider or PKCS#11 module. This base holds what the three share: the card
// in use, a cache of the provider's keys with its lookup rules, and the
// certificate-store entry points.
#pragma once

#include "pki2/AlgInfo.h"
#include "pki2/CardIdentifier.h"
#include "pki2/Export.h"

#include <common/QelContainers.h>

#include <openssl/types.h>

#include <memory>
#include <vector>

namespace QelPKI2Lib {

class ICertStore;
class ICertificate;
class IPrivateKey;
class QelMinidriver;
struct RootCertificate;

class QELPKI2_EXPORT IProvider {
public:
    enum ProviderTypes : int16_t { None = -1, CspRsaFull = 0, CspRsaAes = 1, CngKsp = 2, Pkcs11 = 3 };
    using WString = qelstd::QelBasicString<wchar_t>;
    using Text = qelstd::QelBasicString<char>;
    using Bytes = qelstd::QelArray<unsigned char>;
    using KeyList = std::vector<std::shared_ptr<IPrivateKey>>;

    // The provider's keys as far as they were looked up; loaded when it was
    // filled from the provider's full key list.
    class QELPKI2_EXPORT KeyCache {
    public:
        std::shared_ptr<IPrivateKey> FindKey(const WString& name, uint32_t flags) const;
        void Add(const std::shared_ptr<IPrivateKey>& key);
        void RemoveKey(const IPrivateKey* key);
        void Assign(KeyList keys);
        void Erase();
        const KeyList& Keys() const { return m_keys; }
        bool IsLoaded() const { return m_loaded; }
        void Swap(KeyCache& other) noexcept;

    private:
        KeyList m_keys;
        bool m_loaded = false;
    };

    IProvider();
    explicit IProvider(ProviderTypes type);
    IProvider(ProviderTypes type, WString name);
    IProvider(IProvider&& other) noexcept;
    IProvider(const IProvider&) = delete;
    IProvider& operator=(const IProvider&) = delete;
    virtual ~IProvider();

    virtual WString GetVersion() = 0;
    virtual std::vector<AlgInfo> GetSupportedKeys() = 0;
    virtual std::vector<AlgInfo> GetSupportedHashAlgorithms() = 0;
    virtual std::vector<AlgInfo> GetSupportedSignAlgorithms() = 0;
    virtual bool IsAlgorithmSupported(const Text& oid);
    // Empty: no card in use. Otherwise the card in that reader becomes the
    // own card; a reader without the provider's card changes nothing.
    // Nothing escapes (logged as warnings).
    virtual void SetReaderName(const WString& readerName);
    // Binds the card (a null pointer changes nothing); the own card stays.
    virtual void UseCard(CardIdentifier* card);
    virtual void RemoveCard();
    // The provider's cards, in that reader only when a name is given (then
    // one at most); failures are logged and end the list.
    virtual std::vector<std::unique_ptr<CardIdentifier>> GetCards(const WString& readerName);
    // None, the only one, or the one chosen in the card dialog.
    virtual std::unique_ptr<CardIdentifier> GetCard(const WString& readerName);
    // A consistent RSA or EC key onto the card, with the requested flags;
    // null for any other key (logged).
    virtual std::shared_ptr<IPrivateKey> ImportKey(EVP_PKEY* key, const WString& name, uint32_t flags);
    // The provider's own lookup of a key by name and provider key spec.
    virtual std::shared_ptr<IPrivateKey> GetKey(const WString& name, int keySpec) = 0;
    virtual void ImportRootCertificate(const RootCertificate& root) = 0;
    virtual void SetAsDefaultContainer(const WString& containerName);
    virtual WString GetDefaultContainer();
    // A Windows smart-card provider in front of the authority's minidriver.
    virtual bool IsMinidriver();
    virtual std::shared_ptr<IPrivateKey> ImportECCKey(const EC_KEY* key, int keySpec, const WString& name,
                                                      uint32_t flags) = 0;
    virtual std::shared_ptr<IPrivateKey> ImportRSAKey(const RSA* key, int keySpec, const WString& name,
                                                      uint32_t flags) = 0;
    virtual KeyList GetAllKeysImpl() = 0;
    virtual std::vector<WString> EnumerateContainersImpl() = 0;
    virtual std::unique_ptr<ICertStore> GetUserCertStoreImpl() = 0;
    virtual std::unique_ptr<ICertStore> GetRootCertStoreImpl() = 0;
    virtual void DeleteRootCertificateImpl(const Text& certificate) = 0;
    virtual void ImportPartnerCertificateImpl(const Text& certificate) = 0;
    virtual std::vector<std::unique_ptr<ICertificate>> GetPartnerCertificatesImpl() = 0;
    virtual void DeletePartnerCertificateImpl(const Text& certificate) = 0;
    // The card number of the card in that reader (the provider's own reading).
    virtual WString GetCardNumber(const WString& readerName);
    virtual bool IsEsignKey(const WString& keyName, uint32_t flags) = 0;

    // Certificate requests and key-origin proofs of the card's containers,
    // through the authority's minidriver (210 on other providers).
    void ImportRequest(const Text& requestPem, const WString& containerName);
    std::string ExportRequest(const WString& containerName);
    void DeleteRequest(const WString& containerName);
    Bytes GetAttributeSmartCardInfo(const WString& containerName);

    WString GetProviderName() const { return m_providerName; }
    // Expires when this provider is destroyed (a moved-to provider has its
    // own): the keys it handed out watch it.
    std::weak_ptr<const void> Lifetime() const { return m_lifetime; }
    ProviderTypes GetProviderType() const { return m_providerType; }
    CardIdentifier* GetUsedCard() const { return m_usedCard; }
    // Empty without a card in use.
    WString GetReaderName() const;
    // Takes the card over as the own card and uses it; empty changes nothing.
    void SetCard(std::unique_ptr<CardIdentifier>& card);

    // Cached keys first; a key found by the provider takes the requested flags.
    std::shared_ptr<IPrivateKey> GetKey(const WString& name, uint32_t flags);
    // A new key pair on the card, cached, with the requested flags.
    std::shared_ptr<IPrivateKey> GenerateKeyRSA(int keyBits, const WString& keyName, uint32_t flags,
                                                void* parentWindow);
    std::shared_ptr<IPrivateKey> GenerateKeyECC(const Text& curveOid, const WString& keyName, uint32_t flags,
                                                void* parentWindow);
    // A DER private key of any type, or PEM text (an encrypted one is
    // refused: no password is asked for).
    std::shared_ptr<IPrivateKey> ImportKey(const Bytes& der, const WString& name, uint32_t flags);
    std::shared_ptr<IPrivateKey> ImportKey(const Text& pem, const WString& name, uint32_t flags);
    // SignDecrypt first, then Sign.
    std::shared_ptr<IPrivateKey> GetKey(const WString& name);
    KeyList GetKeys(const WString& name);
    KeyList GetAllKeys();
    KeyList GetAllKeysWithoutCert();
    std::shared_ptr<IPrivateKey> GetKeyByCert(const Bytes& certificateDer);
    std::shared_ptr<IPrivateKey> GetKeyByPubKeyHash(const Bytes& hash);

    std::unique_ptr<ICertStore> GetUserCertStore();
    std::unique_ptr<ICertStore> GetRootCertStore();
    std::vector<WString> EnumerateContainers();
    // PEM, CMF or OXB text.
    void ImportRootCertificate(const Text& certificate);
    void DeleteRootCertificate(const Text& certificate);
    void ImportPartnerCertificate(const Text& certificate);
    void DeletePartnerCertificate(const Text& certificate);
    std::vector<std::unique_ptr<ICertificate>> GetPartnerCertificates();
    void DeleteExpiredCerts(int daysAfterNotAfter);
    void DeleteExpiredRootCerts();
    // Appends the records of that OID (hashes, keys, signatures) to the
    // list; true when the list is still empty.
    bool FindOidInSupportedAlgorithms(const Text& oid, std::vector<AlgInfo>& found);

protected:
    // The keys of the Windows providers drop themselves from the cache.
    friend class PrivateKeyCSP;
    friend class PrivateKeyCNG;
    // The manager empties every provider's cache.
    friend class ProviderManager;

    // The provider's minidriver line, made on first need and kept.
    QelMinidriver* GetMinidriverPtr();

    virtual WString GetCardNumberImpl(const WString& readerName) = 0;
    virtual bool IsAlgorithmSupported(std::vector<AlgInfo> algorithms, const Text& oid);
    virtual std::shared_ptr<IPrivateKey> GenerateKeyRSA(int keySpec, int keyBits, const WString& keyName,
                                                        unsigned keyFlags, void* parentWindow);
    virtual std::shared_ptr<IPrivateKey> GenerateKeyECC(int keySpec, const Text& curveOid, const WString& keyName,
                                                        unsigned keyFlags, void* parentWindow);
    // A memory store of the keys' certificates (each with a clone of its
    // key) and the partner certificates, for a provider without a store.
    virtual std::unique_ptr<ICertStore> HandleUnsupportedCertStore();
    virtual bool IsTarnel();
    virtual bool IsEOP_Provider();
    virtual bool IsEOPCardAndProvider();
    virtual bool IsGemalto() { return false; }
    // The provider's key spec of the library's flags.
    virtual int ConvertKeySpec(uint32_t flags);

    // Binds the own card when no valid card is in use.
    void UseCard();
    // A qualified key (0x0C) on a card with a qualified area.
    bool IsEsignKey(uint32_t flags) const;
    // The card's qualified area holds as many keys of that algorithm
    // (IPrivateKey::KeyGenerateAlgorithms) and size as it can; 207 without
    // a card.
    bool HaveFullEsignStorage(int algorithm, int keyBits);
    // A qualified key for the authority's providers on a full qualified area:
    // the cleanup runs before the generation.
    bool ShouldStartAutoDelete(uint32_t flags, int algorithm, int keyBits);
    void EraseKeyCache();
    void EraseKeyCache(IPrivateKey* key);
    void LoadKeyCacheIfEmpty();
    const KeyCache& GetKeyCache() const { return m_keyCache; }

    void Swap(IProvider& other) noexcept;
    // Ends the lifetime the keys watch and waits until no key's call holds
    // it (OwningProvider): the most derived destructor calls it first, so
    // that a call on another thread never meets a half-destroyed provider.
    void ReleaseLifetime() noexcept;

    ProviderTypes m_providerType = None;
    WString m_providerName;
    WString m_version;
    CardIdentifier* m_usedCard = nullptr;
    std::unique_ptr<CardIdentifier> m_ownCard;
    std::unique_ptr<QelMinidriver> m_minidriver;
    KeyCache m_keyCache;

private:
    std::shared_ptr<const void> m_lifetime = std::make_shared<char>(0);
};

} // namespace QelPKI2Lib
