// Reads the card in the selected reader into the model's objects: the card
// information, the audit log, one container per key with its certificates,
// key pairs and certificate requests, the partner and authority
// certificates and the two data-file lists. Runs on the worker thread; the
// built objects move to the model's thread and are handed over there, all
// at once, after everything was read (a failure hands nothing over).
#pragma once

#include "certmgr/extensions/FileStorage.h"

#include <QList>
#include <QString>

#include <array>

class CAuditLog;
class CCardInfo;
class CCertificate;
class CDataFile;
class CKeyPair;
class CModel;
class PKCS11Interface;
class QObject;

namespace QelCertMgrc {
class Card;
class Object;
namespace Extensions {
namespace Starcos {
class CardInfo;
}
} // namespace Extensions
} // namespace QelCertMgrc

class CardDataLoader {
public:
    CardDataLoader(PKCS11Interface* facade, CModel* model);
    ~CardDataLoader();
    CardDataLoader(const CardDataLoader&) = delete;
    CardDataLoader& operator=(const CardDataLoader&) = delete;

    // Throws on failure; the model then keeps its previous card data.
    void load();

    CCardInfo* createCardInfo();
    void buildObjects();
    CKeyPair* createKeyPair(const QelCertMgrc::Object& publicKey);
    CDataFile* createDataFile(const QelCertMgrc::Extensions::FileStorage::FileHandle& handle);
    void loadDataFiles(QelCertMgrc::Extensions::FileStorage& storage, QList<QObject*>& list);
    // The card's protected data storage, or its plain one (the Tarnel
    // card's, else the PKCS#11 data objects); null when it has none.
    static QelCertMgrc::Extensions::FileStorage* dataStorage(QelCertMgrc::Card* card, bool secure);
    // The card's free eSign slots of the three key kinds (RSA 2048, RSA
    // 4096, elliptic curve); 0 without its card information extension or
    // when a count cannot be read (logged).
    static std::array<int, 3> freeESignSlots(QelCertMgrc::Card* card);

    const QList<QObject*>& containers() const { return containers_; }
    const QList<QObject*>& authCerts() const { return authCerts_; }
    const QList<QObject*>& partnerCerts() const { return partnerCerts_; }
    const QList<QObject*>& pkcsDataFiles() const { return pkcsDataFiles_; }
    const QString& readerName() const { return readerName_; }

private:
    // Moves the object to the model's thread.
    void toModel(QObject* object) const;

    PKCS11Interface* facade_;
    CModel* model_;
    CAuditLog* auditLog_ = nullptr;
    CCardInfo* cardInfo_ = nullptr;
    QList<QObject*> authCerts_;
    QList<QObject*> containers_;
    QList<QObject*> partnerCerts_;
    QList<QObject*> pkcsDataFiles_;
    QList<QObject*> secureDataFiles_;
    QString readerName_;
    QelCertMgrc::Extensions::Starcos::CardInfo* cardInfoExtension_ = nullptr;
    QelCertMgrc::Extensions::FileStorage* plainStorage_ = nullptr;
    QelCertMgrc::Extensions::FileStorage* secureStorage_ = nullptr;
};

// The key pair takes the certificate's type and title.
void linkKeyPair(CKeyPair* keyPair, CCertificate* certificate);

// The card worker's card-data step: a loader over the facade and the model.
void loadCardIntoModel(PKCS11Interface* facade, CModel* model);
