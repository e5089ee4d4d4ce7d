// What the cleanup may delete: an expired certificate (of a store or stored
// with a key), one key of a container, and a container of keys sharing a
// name; each with its profile's rules for automatic deletion and for the
// user's choice.
#pragma once

#include "pki2/DeleteCert.h"

#include <crypt2/X509Certificate.h>

#include <memory>
#include <string>
#include <vector>

namespace QelDeleteOldCertLibNS {

class IObjectToDelete {
public:
    IObjectToDelete(DeleteCert* context, bool oldTarnel) : m_context(context), m_oldTarnel(oldTarnel) {}
    virtual ~IObjectToDelete() = default;

    virtual bool IsToDeleteAutomatically() = 0;
    virtual bool IsToOffer() = 0;
    // A count the dialogs add to the engine's counter when above 0.
    virtual int Delete(bool keepKeys) = 0;
    // Container name, certificate, serial number, validity.
    virtual std::vector<std::wstring> GetColumnTexts() = 0;
    virtual std::wstring GetDisplayName() = 0;
    virtual bool IsCertificate() { return false; }
    virtual void AppendDescription(std::wstring& text) = 0;

    bool IsDeleted() const { return m_deleted; }

protected:
    DeleteCert* m_context;
    bool m_deleted = false;
    bool m_oldTarnel;
};

class Cert : public IObjectToDelete {
public:
    using Bytes = qelstd::QelArray<unsigned char>;

    // A store certificate, or the DER certificate stored with a key; null
    // for a profile that deletes nothing (102 for missing arguments).
    static std::unique_ptr<Cert> CreateInstanceByProfile(QelPKI2Lib::ICertificate* certificate, bool oldTarnel,
                                                         DeleteCert* context);
    static std::unique_ptr<Cert> CreateInstanceByProfile(Bytes der, QelPKI2Lib::IPrivateKey* key, bool oldTarnel,
                                                         DeleteCert* context);

    bool IsToDeleteAutomatically() override;
    int Delete(bool keepKeys) override;
    std::vector<std::wstring> GetColumnTexts() override;
    std::wstring GetDisplayName() override;
    bool IsCertificate() override { return true; }
    void AppendDescription(std::wstring& text) override;

    Bytes GetDer() const { return m_x509.Export(); }

protected:
    Cert(QelPKI2Lib::ICertificate* certificate, bool oldTarnel, DeleteCert* context);
    Cert(const Bytes& der, QelPKI2Lib::IPrivateKey* key, bool oldTarnel, DeleteCert* context);
    bool IsExpired() const;

    QelPKI2Lib::ICertificate* m_certificate = nullptr;
    QelPKI2Lib::IPrivateKey* m_key = nullptr;
    QelCrypt2Lib::X509Certificate m_x509;
    std::wstring m_subjectName;
    bool m_subjectParsed = false;
};

// The default profile: nothing is offered.
class CertDefaultImpl : public Cert {
public:
    using Cert::Cert;
    bool IsToOffer() override { return false; }
};

// The bank profiles: expired certificates that are CA or not qualified.
class CertZobrelImpl : public Cert {
public:
    using Cert::Cert;
    bool IsToOffer() override;
};

class Key : public IObjectToDelete {
public:
    // Null for a profile that deletes nothing (102 for missing arguments).
    static std::unique_ptr<Key> CreateInstanceByProfile(QelPKI2Lib::IPrivateKey* key, bool single, bool oldTarnel,
                                                        DeleteCert* context);

    bool IsToDeleteAutomatically() override;
    int Delete(bool keepKeys) override;
    std::vector<std::wstring> GetColumnTexts() override;
    std::wstring GetDisplayName() override;
    void AppendDescription(std::wstring& text) override;

    const std::shared_ptr<Cert>& GetCert() const { return m_cert; }

protected:
    Key(QelPKI2Lib::IPrivateKey* key, bool single, bool oldTarnel, DeleteCert* context);

    std::shared_ptr<Cert> m_cert;
    QelPKI2Lib::IPrivateKey* m_key;
    bool m_single;
};

class KeyDefaultImpl : public Key {
public:
    using Key::Key;
    bool IsToOffer() override { return false; }
};

// The bank profiles also offer a key without certificate whose name carries
// no date or a date more than five days old.
class KeyZobrelImpl : public Key {
public:
    using Key::Key;
    bool IsToOffer() override;
};

class Container : public IObjectToDelete {
public:
    Container(QelPKI2Lib::IPrivateKey* key1, std::shared_ptr<QelPKI2Lib::IProvider> provider, bool oldTarnel,
              DeleteCert* context);

    void SetSecondKey(QelPKI2Lib::IPrivateKey* key) { m_key2 = key; }

    bool IsToDeleteAutomatically() override;
    bool IsToOffer() override;
    int Delete(bool keepKeys) override;
    std::vector<std::wstring> GetColumnTexts() override;
    std::wstring GetDisplayName() override;
    void AppendDescription(std::wstring& text) override;

    // Certificate of the first key, first key, certificate of the second
    // key, second key; made on first need.
    const std::vector<std::shared_ptr<IObjectToDelete>>& GetObjects();

private:
    // The first certificate the user may be offered.
    std::shared_ptr<IObjectToDelete> MarkedCertificate();
    int DeleteUnguarded(bool keepKeys);

    std::vector<std::shared_ptr<IObjectToDelete>> m_objects;
    bool m_objectsMade = false;
    QelPKI2Lib::IPrivateKey* m_key1;
    QelPKI2Lib::IPrivateKey* m_key2 = nullptr;
    std::shared_ptr<QelPKI2Lib::IProvider> m_provider;
};

// The cleanup's question before a whole container of the older provider
// goes; after the first No of the process, the card-manager notice.
class GUIManager {
public:
    static bool DeleteContainerMsgBoxOldTarnel(DeleteCert* context, const std::wstring& fullContainerName);
};

} // namespace QelDeleteOldCertLibNS
