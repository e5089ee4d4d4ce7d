// The one model behind the card manager's QML ("cmodel"): the card
// information, the audit log, the clipboard, the card's item lists, the
// selection, the reader name, the settings and the PIN dialog of the PIN
// test window. GUI thread only; the card itself is reached through the
// items' and the card information's workers.
#pragma once

#include "model/CAuditLog.h"
#include "model/CCardInfo.h"
#include "model/CClipboard.h"
#include "model/CContainer.h"
#include "model/CCertificate.h"
#include "model/CPKIObject.h"
#include "model/LookupReport.h"
#include "model/ObjListWrapper.h"
#include "model/PKIObjectOwner.h"
#include "workers/CardMgrQelPKIParser.h"
#include "workers/KeyFileReader.h"

#include "cardmanager/MetaTypes.h"

#include <QList>
#include <QObject>
#include <QString>
#include <QUrl>
#include <QVariantList>

#include <array>
#include <memory>
#include <string>

class CAuthCert;
class CKeyPair;
class CPersonalCert;
class PKCS11Interface;
class PKCSWorker;
class QQmlEngine;
typedef struct evp_pkey_st EVP_PKEY;
typedef struct rsa_st RSA;

namespace QelCertMgrc {
namespace Extensions {
namespace Starcos {
class CardInfo;
}
} // namespace Extensions
} // namespace QelCertMgrc

class CModel : public QObject, public PKIObjectOwner {
    Q_OBJECT
    Q_PROPERTY(CClipboard* clipboard READ clipboard CONSTANT)
    Q_PROPERTY(CAuditLog* auditLog READ auditLog WRITE setAuditLog NOTIFY auditLogChanged)
    Q_PROPERTY(CCardInfo* cardInfo READ cardInfo WRITE setCardInfo NOTIFY cardInfoChanged)
    Q_PROPERTY(CPKIObject* pkiObject READ pkiObject WRITE setSelectedPKIObject NOTIFY selectedPKIObjectChanged)
    Q_PROPERTY(CContainer* selectedItemContainer READ selectedItemContainer NOTIFY selectedPKIObjectChanged)
    Q_PROPERTY(QList<QObject*> authCerts READ authCerts WRITE setAuthCerts NOTIFY authCertsChanged)
    Q_PROPERTY(QList<QObject*> partnerCerts READ partnerCerts WRITE setPartnerCerts NOTIFY partnerCertsChanged)
    Q_PROPERTY(QList<QObject*> containers READ containers WRITE setContainers NOTIFY containersChanged)
    Q_PROPERTY(bool cardPresent READ cardPresent WRITE setCardPresent NOTIFY cardPresentChanged)
    Q_PROPERTY(ObjListWrapper* eSignPairs READ getESignPairs NOTIFY containersChanged)
    Q_PROPERTY(int freeESignRsa2kSlots READ freeESignRsa2kSlots NOTIFY eSignKeyCountChanged)
    Q_PROPERTY(int freeESignRsa4kSlots READ freeESignRsa4kSlots NOTIFY eSignKeyCountChanged)
    Q_PROPERTY(int freeESignEccSlots READ freeESignEccSlots NOTIFY eSignKeyCountChanged)
    Q_PROPERTY(QList<QObject*> pkcsDataFiles READ pkcsDataFiles NOTIFY pkcsDataFilesChanged)
    Q_PROPERTY(QList<QObject*> secureDataFiles READ secureDataFiles NOTIFY secureDataFilesChanged)
    Q_PROPERTY(QString readerName READ readerName NOTIFY readerNameChanged)

public:
    enum CertCategory { AuthorityCert = 0, PersonalCert = 1, PartnerCert = 2 };
    Q_ENUM(CertCategory)

    CModel();
    ~CModel() override;

    CClipboard* clipboard() const { return clipboard_; }
    CAuditLog* auditLog() const { return auditLog_; }
    void setAuditLog(CAuditLog* auditLog);
    CCardInfo* cardInfo() const { return cardInfo_; }
    // Takes ownership (null: no card).
    void setCardInfo(CCardInfo* cardInfo);
    CPKIObject* pkiObject() const { return selected_ ? selected_ : emptyItem_; }
    CPKIObject* selectedPKIObject() const { return selected_; }
    void setSelectedPKIObject(CPKIObject* item) override;
    CContainer* selectedItemContainer() const;
    QList<QObject*> authCerts() const { return authCerts_; }
    QList<QObject*> partnerCerts() const { return partnerCerts_; }
    QList<QObject*> containers() const { return containers_; }
    QList<QObject*> pkcsDataFiles() const { return pkcsDataFiles_; }
    QList<QObject*> secureDataFiles() const { return secureDataFiles_; }
    // The lists take ownership of their new items; items of the old list
    // that are not in the new one go.
    void setAuthCerts(const QList<QObject*>& items);
    void setPartnerCerts(const QList<QObject*>& items);
    void setContainers(const QList<QObject*>& items);
    void setPkcsDataFiles(const QList<QObject*>& items);
    void setSecureDataFiles(const QList<QObject*>& items);
    bool cardPresent() const { return cardPresent_; }
    void setCardPresent(bool present);
    QString readerName() const { return readerName_; }
    void setReaderName(const QString& name);
    // A new card's extension: its free eSign slots are read when first
    // asked for.
    void setCardInfoExtension(QelCertMgrc::Extensions::Starcos::CardInfo* extension);
    // The free eSign slots of the current card as last read on the worker
    // thread; the first read after a load, and a qualified key that came or
    // went, read them again there, and eSignKeyCountChanged() follows. 0
    // without the card information extension. QML reads this copy only.
    int freeESignRsa2kSlots() { return freeESignSlots(0); }
    int freeESignRsa4kSlots() { return freeESignSlots(1); }
    int freeESignEccSlots() { return freeESignSlots(2); }
    // Emits eSignKeyCountChanged() when a count changed.
    void setFreeESignSlots(const std::array<int, 3>& counts);
    // The current card's plain and protected data storages, as the load
    // found them (null: none); they belong to the card.
    void setDataStorages(QelCertMgrc::Extensions::FileStorage* plain, QelCertMgrc::Extensions::FileStorage* secure);

    // Stores the facade and tells the worker.
    void setPkcsInterface(PKCS11Interface* facade);
    PKCS11Interface* pkcsInterface() const { return facade_; }
    void setEngine(QQmlEngine* engine) { engine_ = engine; }
    QQmlEngine* engine() const { return engine_; }
    PKCSWorker* worker() const { return worker_; }

    // Empties the lists and drops the card information (and its extension);
    // the audit log, the reader name and the facade stay.
    void clearCardData();
    // Drops an item the card no longer holds; nothing for an item not here.
    void removePKIObject(CPKIObject* item) override;
    // The other certificates read their marks again.
    void winLogonCertificateSet(CPersonalCert* marked) override;
    // Puts an item the card has just stored where a load would have put it
    // and selects it; the model owns it from then on. An item of a card
    // object the model shows already is deleted, the selection kept.
    void addPKIObject(CPKIObject* item);
    // The first authority certificate, or personal certificate of any
    // container, of that subject key identifier; the first key pair of any
    // container of that modulus (unsigned big-endian). Null when none.
    CAuthCert* findAuthCertByKeyId(const QByteArray& keyId) const;
    CPersonalCert* findPersonalCertByKeyId(const QByteArray& keyId) const;
    CKeyPair* findKeyPairByModulus(const QByteArray& modulus) const;

    // New pairs of the containers' key pairs with the purposes of the set
    // (bit n: purpose n) and of the size (0: any), each with the container's
    // certificate of its public key, their lookups started; in a new wrapper
    // that QML lets go.
    ObjListWrapper* getPairs(int purposes, int nBits);
    // Always empty: no key has the size asked for.
    Q_INVOKABLE ObjListWrapper* getESignPairs();
    Q_INVOKABLE ObjListWrapper* getKeyCertPairs(int nBits);
    Q_INVOKABLE ObjListWrapper* getKeyCertPairs() { return getKeyCertPairs(0); }

    // The file imports: the file is read and checked here, a password asked
    // for when it needs one, and the card written by the worker. Every
    // refusal ends with a message box.
    Q_INVOKABLE void importPersonalCert(QUrl filepath);
    Q_INVOKABLE void importPartnerCert(QUrl filepath);
    Q_INVOKABLE void importKeyPair(QUrl filepath);
    Q_INVOKABLE void importAuthCert(QUrl filepath);
    Q_INVOKABLE void importDataFile(bool secure, QUrl filepath);
    void importCert(const QUrl& filepath, CertCategory category);
    // Opens the password window, its answer going to the slot named in
    // Qt's slot form ("1importFromPFX(QString)").
    void showPasswordDialog(const char* target);

    Q_INVOKABLE void saveSettings(bool virtualKeyboard, bool randomizedVirtualKeyboard, bool bigKeyboardSize,
                                  int normalPinCacheValidityPeriod, int esignPinCacheValidityPeriod,
                                  bool rememberNormalPinDefaultChecked, bool rememberEsignPinDefaultChecked,
                                  bool confirmNormalPinCacheUse, bool confirmEsignPinCacheUse, bool logEnabled,
                                  QString filepath, bool updateEnabled);
    Q_INVOKABLE void saveBigVirtualKeyboardSettings(bool bigVirtualKeyboard);
    Q_INVOKABLE QVariantList getSettings();
    // Shows the PIN entry (or the PIN-pad prompt); the wrappers ask on the
    // worker thread, and pinTestFinished() follows once the PIN entry has
    // closed (at once for the PIN-pad prompt).
    Q_INVOKABLE void displayPINDialog();
    Q_INVOKABLE void openLogDir(QString filepath);
    Q_INVOKABLE void deleteLogFile(QString filepath);
    Q_INVOKABLE void showLogFile(QString filepath);

    // The PIN modes: a PIN-pad prompt instead of the PIN entry.
    void setPinPad(bool pinPad) { pinPad_ = pinPad; }
    bool pinPad() const { return pinPad_; }
    bool pinEntered() const { return pinEntered_; }
    const std::wstring& enteredPin() const { return enteredPin_; }
    // Overwrites and forgets the entered PIN.
    void wipeEnteredPin();

public slots:
    // The rest of a PFX or PEM key import with the password entered: the
    // file is read on the worker thread behind the busy indicator (a key
    // derivation takes seconds), then checked here; the file's bytes read
    // before and the password's are wiped when the read ends.
    void importFromPFX(QString password);
    void importFromPKCS8(QString password);
    // The worker's answers to the import requests: the created card objects
    // become items in their places (and selected); the objects are deleted.
    void certImportFinished(QelCertMgrc::X509Certificate* pkcsCert, int certCategory);
    void keyImportFinished(QelCertMgrc::RSAPublicKey* pubKey, QelCertMgrc::X509Certificate* pkcsCert, int certType);
    void dataFileImportFinished(QelCertMgrc::Extensions::FileStorage::FileHandle handle);

signals:
    void auditLogChanged();
    void cardInfoChanged();
    void authCertsChanged();
    void partnerCertsChanged();
    void containersChanged();
    void selectedPKIObjectChanged();
    void clearRightViewLoader();
    void cardPresentChanged();
    void pkcsDataFilesChanged();
    void secureDataFilesChanged();
    void readerNameChanged();
    void eSignKeyCountChanged();
    // Requests to the worker; the pointers belong to it from then on.
    void keyImportRequested(EVP_PKEY* key, CardMgrQelPKIParser::Certificate correspondingCert,
                            CCertificate::CertType certType, bool importCert);
    void keyImportRequested(RSA* key);
    void certImportRequested(CardMgrQelPKIParser::Certificate cert, CModel::CertCategory certCategory);
    void dataFileImportRequested(QelCertMgrc::Extensions::FileStorage* storage, QString name, QByteArray content);
    void pkcsInterfaceChanged(PKCS11Interface* pkcs);
    // The PIN test window's dialog has closed.
    void pinTestFinished();

private:
    int freeESignSlots(int kind);
    // Reads the free eSign slots of the current card again, on the worker
    // thread; the answer of a card since dropped is ignored.
    void refreshFreeESignSlots();
    // Replaces a list: a list of the same items in the same order changes
    // nothing (false). Old items not in the new list are released.
    bool replaceList(QList<QObject*>& list, const QList<QObject*>& items, bool compare, const char* logLine);
    // Clears the selection when it is among `items`; then deletes them
    // (later: a queued answer may still be on its way to one).
    void releaseItems(const QList<QObject*>& items);
    void connectCardInfo();
    // A new container of the model's, with its facade.
    CContainer* newContainer();
    // The container that holds only a key pair of that identifier.
    CContainer* keyContainerOf(const QByteArray& keyId) const;
    void addPersonalCert(CPersonalCert* certificate);
    // Reads the file of `path`, at most `bound` bytes; false when it does
    // not open (`tooLarge`: it holds more).
    static bool readImportFile(const QString& path, qint64 bound, QByteArray& data, bool* tooLarge);
    // The certificate of a signed file, or false after its message.
    bool certificateOfCmf(const QByteArray& data, CardMgrQelPKIParser::Certificate& certificate);
    bool certificateOfOxb(const QByteArray& data, CardMgrQelPKIParser::Certificate& certificate);
    void checkAndImportCert(const CardMgrQelPKIParser::Certificate& certificate, CertCategory category);
    // The checks and the request of a PFX import's contents, read on the
    // worker thread.
    void importPfxContents(KeyFileReader::PfxResult result, KeyFileReader::PfxContents& contents);
    // The request of a PEM key import (the key taken on success), or its
    // message.
    void importPemKey(KeyFileReader::PemKeyResult result, RSA*& key);
    // The storage of the current card a data file goes to, or null.
    QelCertMgrc::Extensions::FileStorage* dataFileStorage(bool secure);

    CClipboard* clipboard_;
    CAuditLog* auditLog_;
    CCardInfo* cardInfo_;
    QelCertMgrc::Extensions::Starcos::CardInfo* cardInfoExtension_ = nullptr;
    std::array<int, 3> freeESignSlots_{};
    bool freeESignSlotsAsked_ = false;
    QelCertMgrc::Extensions::FileStorage* plainStorage_ = nullptr;
    QelCertMgrc::Extensions::FileStorage* secureStorage_ = nullptr;
    // Counts the card data dropped or replaced: a read asked for before
    // belongs to another card.
    unsigned cardGeneration_ = 0;
    // The missing lookup address was reported in this turn of the loop.
    bool lookupMissingReported_ = false;
    // The report of the pairs built in this turn of the event loop (the
    // lists of one window): their lookups' failures are told once.
    std::shared_ptr<LookupReport> lookupReport_;
    bool cardPresent_ = false;
    QList<QObject*> authCerts_;
    QList<QObject*> containers_;
    QList<QObject*> partnerCerts_;
    CPKIObject* selected_ = nullptr;
    QList<QObject*> pkcsDataFiles_;
    QList<QObject*> secureDataFiles_;
    QString readerName_;
    CPKIObject* emptyItem_;
    PKCS11Interface* facade_ = nullptr;
    QQmlEngine* engine_ = nullptr;
    PKCSWorker* worker_;
    QByteArray pfxData_;
    QByteArray pkcs8Data_;
    bool pinPad_ = false;
    bool pinEntered_ = false;
    std::wstring enteredPin_;
};

Q_DECLARE_METATYPE(CModel::CertCategory)
Q_DECLARE_OPAQUE_POINTER(EVP_PKEY*)
Q_DECLARE_METATYPE(EVP_PKEY*)
Q_DECLARE_OPAQUE_POINTER(RSA*)
Q_DECLARE_METATYPE(RSA*)
Q_DECLARE_METATYPE(QelCertMgrc::Extensions::FileStorage*)
