// The provider of the tokens of one PKCS#11 module: one current card (a
// slot with an open session) whose keys, certificates and signatures it
// serves. Keys and certificates handed out are tracked and expire with the
// session they came from.
#pragma once

#include "pki2/Export.h"
#include "pki2/IProvider.h"
#include "pki2/Pkcs11Object.h"
#include "pki2/Pkcs11PinAndPinPad.h"

#include <certmgr/Card.h>

#include <openssl/types.h>

#include <memory>
#include <ostream>
#include <string>
#include <vector>

namespace QelCertMgrc {
class KeyObject;
class ModuleList;
class Object;
class PKCS11Module;
class PrivateKey;
class PublicKey;
} // namespace QelCertMgrc

namespace QelPKI2Lib {

class CertificatePkcs11;
class PrivateKeyPkcs11;

class QELPKI2_EXPORT ProviderPkcs11 : public IProvider {
public:
    using CertList = qelstd::QelVector<std::unique_ptr<ICertificate>>;

    // Loads the module into the manager (unloaded again with the provider).
    ProviderPkcs11(QelCertMgrc::ModuleList& modules, const WString& modulePath);
    ~ProviderPkcs11() override;

    WString GetVersion() override;
    std::vector<AlgInfo> GetSupportedKeys() override;
    std::vector<AlgInfo> GetSupportedHashAlgorithms() override;
    std::vector<AlgInfo> GetSupportedSignAlgorithms() override;
    void UseCard(CardIdentifier* card) override;
    void RemoveCard() override;
    std::vector<std::unique_ptr<CardIdentifier>> GetCards(const WString& readerName) override;
    std::shared_ptr<IPrivateKey> GetKey(const WString& name, int keySpec) override;
    void ImportRootCertificate(const RootCertificate& root) override;
    std::shared_ptr<IPrivateKey> ImportRSAKey(const RSA* key, int keySpec, const WString& name,
                                              uint32_t flags) override;
    std::shared_ptr<IPrivateKey> ImportECCKey(const EC_KEY* key, int keySpec, const WString& name,
                                              uint32_t flags) override;
    KeyList GetAllKeysImpl() override;
    std::vector<WString> EnumerateContainersImpl() override;
    std::unique_ptr<ICertStore> GetUserCertStoreImpl() override;
    std::unique_ptr<ICertStore> GetRootCertStoreImpl() override;
    void DeleteRootCertificateImpl(const Text& certificate) override;
    void ImportPartnerCertificateImpl(const Text& certificate) override;
    std::vector<std::unique_ptr<ICertificate>> GetPartnerCertificatesImpl() override;
    void DeletePartnerCertificateImpl(const Text& certificate) override;
    bool IsEsignKey(const WString& keyName, uint32_t flags) override;
    bool IsTarnel() override;
    bool IsGemalto() override;
    bool IsEOPCardAndProvider() override;
    // The token's signature of a digest with the key (see IPrivateKey).
    virtual void SignData(PrivateKeyPkcs11* key, const std::string& hashName, int padding, const Bytes& data,
                          Bytes& signature);

    using IProvider::GenerateKeyECC;
    using IProvider::GenerateKeyRSA;
    using IProvider::GetKey;
    using IProvider::IsEsignKey;
    using IProvider::ImportRootCertificate;

    const WString& GetModulePath() const { return m_modulePath; }
    void ReloadData();
    Pkcs11ObjectTracker& GetObjectTracker() { return m_tracker; }
    QelCertMgrc::Card& GetCurrentCard() { return m_card; }
    Pkcs11PinPad* GetPinPadDlg() const { return m_pinPad.get(); }
    // The PIN pad stays armed: an empty guard.
    std::unique_ptr<Pkcs11PinPadArmGuard> SetPinPadDlgArm(bool armed);
    bool OwnsCardIdentifier(const CardIdentifier* card) const;
    static void PrintCardIdentifier(const CardIdentifier* card, std::ostream& out);

    // A new token object from the template's set attributes; no login.
    std::unique_ptr<QelCertMgrc::Object> CreateObject(const QelCertMgrc::Object& objectTemplate);
    // Deletes a public key with its private key (same CKA_ID), as the user.
    void DeleteObject(const QelCertMgrc::Object* object);
    void DeleteObject(const Pkcs11Object* object);
    // 0 all, 1 not of the authority category, 2 of it, 3 neither of it nor
    // with a key pair on the card; any other selector none.
    CertList GetAllCerts(int selector);
    std::unique_ptr<ICertificate> GetCorrespondingCert(const PrivateKeyPkcs11* key);

    std::unique_ptr<IPrivateKey> GetCorrespondingPrivateKey(const CertificatePkcs11* certificate);
    std::unique_ptr<IPrivateKey> GetCorrespondingPrivateKey(const CertificatePkcs11* certificate,
                                                            QelCertMgrc::Card& card);
    // The private half of the key, the card logged in as the user; with
    // logOut false the caller logs out.
    std::unique_ptr<QelCertMgrc::PrivateKey> GetPrivateKeyHandle(const PrivateKeyPkcs11* key, bool logOut);
    Bytes GetAttributeSmartCardInfo(const QelCertMgrc::PrivateKey* key);
    Bytes GetAttribute_eOPCardKOVData(const QelCertMgrc::PrivateKey* key);

    // Refuses an object of an earlier session.
    static void CheckObjectSession(const Pkcs11Object* object);

protected:
    std::shared_ptr<IPrivateKey> GenerateKeyRSA(int keySpec, int keyBits, const WString& keyName, unsigned keyFlags,
                                                void* parentWindow) override;
    std::shared_ptr<IPrivateKey> GenerateKeyECC(int keySpec, const Text& curveOid, const WString& keyName,
                                                unsigned keyFlags, void* parentWindow) override;
    WString GetCardNumberImpl(const WString& readerName) override;

private:
    struct ModuleGuard {
        QelCertMgrc::ModuleList* modules = nullptr;
        std::wstring path;
        ~ModuleGuard();
    };

    bool IsCardSet();
    bool GetCardFromReader();
    void SetCurrentCard(QelCertMgrc::Card&& card);
    void CheckCardValid();
    std::unique_ptr<QelCertMgrc::PrivateKey> GetCorrespondingPrivateKey(const QelCertMgrc::KeyObject* publicKey);
    std::shared_ptr<IPrivateKey> GenerateKeyPair(unsigned long mechanism, QelCertMgrc::PublicKey& publicTemplate,
                                                 QelCertMgrc::PrivateKey& privateTemplate, uint32_t flags);
    std::shared_ptr<IPrivateKey> ImportKeyPair(QelCertMgrc::PublicKey& publicTemplate,
                                               QelCertMgrc::PrivateKey& privateTemplate);

    QelCertMgrc::PKCS11Module* m_module = nullptr;
    ModuleGuard m_moduleGuard;
    WString m_modulePath;
    std::unique_ptr<Pkcs11Pin> m_pin;
    std::unique_ptr<Pkcs11PinPad> m_pinPad;
    Pkcs11ObjectTracker m_tracker;
    QelCertMgrc::Card m_card;
};

} // namespace QelPKI2Lib
