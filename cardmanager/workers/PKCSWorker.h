// The card operations that the model objects ask for, run on the worker
// thread one at a time: reader selection, PIN change and unblock, card
// initialisation, the PIN of the card's protected storage, imports and
// deletions. Results go back through the
// signals below, messages and errors through the Worker signals.
#pragma once

#include "workers/CardMgrQelPKIParser.h"
#include "workers/SignaledPromiseState.h"
#include "workers/LoadedReader.h"
#include "workers/ReaderList.h"
#include "workers/Worker.h"

#include "cardmanager/QmlTypes.h"

#include <QByteArray>
#include <QDateTime>
#include <QList>
#include <QString>
#include <QUrl>

#include <memory>

typedef struct evp_pkey_st EVP_PKEY;
typedef struct rsa_st RSA;

class CModel;

namespace QelCertMgrc {
namespace Exceptions {
class UserCancelled;
}
namespace Extensions {
namespace Starcos {
class ContainerUtils;
}
} // namespace Extensions
class Object;
class RSAPublicKey;
class X509Certificate;
} // namespace QelCertMgrc

class PKCSWorker : public Worker {
    Q_OBJECT
public:
    // Model categories: 0 authority, 1 personal, 2 partner certificate.
    enum CertCategory { AuthorityCert = 0, PersonalCert = 1, PartnerCert = 2 };

    PKCSWorker() = default;
    // The model the card is loaded into after a reader was chosen; only on
    // the reader-selection worker.
    void setModel(CModel* model) { model_ = model; }
    // What reads the card into the model (the model's code; set once).
    using CardDataLoading = void (*)(PKCS11Interface* facade, CModel* model);
    static void setCardDataLoading(CardDataLoading loading);

signals:
    void keyPairImportFinished(QelCertMgrc::RSAPublicKey* pubKey, QelCertMgrc::X509Certificate* pkcsCert, int certType);
    void certImportFinished(QelCertMgrc::X509Certificate* pkcsCert, int certCategory);
    void certDeleted();
    void keyPairDeleted();
    void changePINFinished();
    void unblockPINFinished();
    void deleteContainerFinished(OperationResult::Result result);
    void deleteObjectsFinished(OperationResult::Result result);
    void exportDataFileFinished(QUrl path);
    void importDataFileFinished(QelCertMgrc::Extensions::FileStorage::FileHandle handle);
    void deleteDataFileFinished();
    void changeSecureFileStoragePINFinished();
    void unlockSecureFileStoragePINFinished();
    void initSecureFileStoragePINFinished();
    void initCardFinished();
    void GetContainerInfoFinished(QString name, QDateTime creationTime);
    void GetContainerInfoFailed();
    // Right before loadCardFinished: the chosen reader as the load left it,
    // read here so that its receiver never asks the card itself.
    void loadedReaderRead(LoadedReader reader);
    void loadCardFinished(CardLoadResult::Result result);
    // The answer to listReaders().
    void readersListed(ReaderList list);

public slots:
    // The key is freed whatever the outcome. A bare RSA key gets no usage
    // flags and the type 2.
    void importKeyPair(EVP_PKEY* key, CardMgrQelPKIParser::Certificate correspondingCert, int certType,
                       bool importCert);
    void importKeyPair(RSA* key);
    void importCert(CardMgrQelPKIParser::Certificate cert, int certCategory);
    void deleteCert(QelCertMgrc::Object* handle);
    // The public key `handle` and the private key of `keyID`.
    void deleteKeyPair(QelCertMgrc::Object* handle, QByteArray keyID);
    // The key container of each object, with everything in it (a
    // certificate or public key stands for its container).
    void deleteContainer(QelCertMgrc::Object* handle);
    void deleteContainers(QList<QelCertMgrc::Object*> handles);
    // The key container that holds the file, without a login of its own.
    void deleteContainer(QelCertMgrc::Extensions::FileStorage::FileHandle handle);
    void deleteObjects(QList<QelCertMgrc::Object*> objList, QString message);
    // The data files of the card's storages (a certificate request is one,
    // with texts of its own).
    void exportDataFile(QelCertMgrc::Extensions::FileStorage::FileHandle handle, QUrl path, bool isCertRequest);
    void importDataFile(QelCertMgrc::Extensions::FileStorage* storage, QString name, QByteArray content);
    void deleteDataFile(QelCertMgrc::Extensions::FileStorage::FileHandle handle, bool isCertRequest);
    void changePIN();
    void unblockPIN();
    // The PIN of the card's protected storage. Without a card, or on a card
    // without that storage, a notice and no final signal.
    void changeSecureFileStoragePIN();
    void unlockSecureFileStoragePIN();
    void initSecureFileStoragePIN();
    void initCard();
    // The name and creation time of the key container of a certificate or
    // public key.
    void GetContainerInfo(QelCertMgrc::Object* handle);
    void GetContainerInfo(QelCertMgrc::Extensions::FileStorage::FileHandle handle);
    void setReader(int selectedIndex);
    // Lists the readers again (the current card is let go) for the purpose
    // of `request`; the labels only when the choice window will show.
    void listReaders(ReaderList request);

private:
    using LoadPromise = detail::SignaledPromiseState<CardLoadResult::Result>;
    using AnswerPromise = detail::SignaledPromiseState<bool>;

    // The facade; CardManagerException while none was given.
    PKCS11Interface& facade();
    // Without a facade nothing to do.
    void logout();
    // Logs in; a refusal is reported and gives false.
    bool loginFor(int* loginResult = nullptr);
    // Logs a cancelled operation and tells the user under `title`.
    void reportCancelled(const char* context, const QelCertMgrc::Exceptions::UserCancelled& e, const QString& title);
    // Deletes the objects in order after finding every one that goes with
    // them (with `withPrivateKeys` the private key of each RSA public key,
    // ahead of it); a failure names what was deleted and what remains, and
    // throws.
    void deleteSet(const QList<QelCertMgrc::Object*>& objects, bool withPrivateKeys, const char* context);
    // Tells which of a set were deleted when the deletion stopped at an
    // error.
    void reportStopped(const char* context, const QStringList& deleted, const QStringList& remaining);
    // The current card's key containers, or null.
    QelCertMgrc::Extensions::Starcos::ContainerUtils* containerUtils();
    void pinOperation(bool unblock);
    enum class StoragePinStep { Change, Unlock, Initialise };
    // False when the operation ended with a notice, without a final signal.
    bool storagePinOperation(StoragePinStep step);
    std::shared_ptr<LoadPromise> setReaderInternal(int selectedIndex);
    LoadedReader readLoadedReader();
    void loadCardData();

    CModel* model_ = nullptr;
    static CardDataLoading cardDataLoading_;
};
