// A bare RSA key comes in the older form of OpenSSL's keys.
#define OPENSSL_SUPPRESS_DEPRECATED

#include "workers/PKCSWorker.h"

#include "workers/PKCS11Interface.h"

#include "cardmanager/CardManagerLog.h"
#include "certmgr/Exceptions.h"
#include "certmgr/Object.h"
#include "certmgr/Reader.h"
#include "certmgr/extensions/PINUtils.h"
#include "certmgr/extensions/starcos/CardInfo.h"
#include "certmgr/extensions/starcos/ContainerUtils.h"
#include "certmgr/extensions/starcos/FileStorage.h"
#include "certmgr/extensions/starcos/SecureFileStorage.h"
#include "common/QelLog.h"
#include "platform/ReplacingFile.h"
#include "platform/SecureWipe.h"

#include <QCoreApplication>
#include <QFile>
#include <QStringList>

#include <openssl/evp.h>
#include <openssl/rsa.h>

#include <algorithm>
#include <memory>
#include <vector>

namespace {

// The busy indicator during one card step: shown with a text, hidden when
// the step is done or ends by an exception.
class BusyShown {
public:
    BusyShown(IBusyIndicator& indicator, const QString& text) : indicator_(indicator) { show(text); }
    ~BusyShown() { hide(); }
    BusyShown(const BusyShown&) = delete;
    BusyShown& operator=(const BusyShown&) = delete;
    // Can be called again while shown, to change the text between two steps of one operation.
    void show(const QString& text)
    {
        indicator_.setMessage(text);
        indicator_.show();
        shown_ = true;
    }
    void hide()
    {
        // An explicit hide before a result is announced and the destructor's hide would otherwise
        // both reach the indicator; the flag lets only the first one through.
        if (shown_)
            indicator_.hide();
        shown_ = false;
    }

private:
    IBusyIndicator& indicator_;
    bool shown_ = false;
};

} // namespace

namespace {

using QelCertMgrc::Exceptions::InvalidArgument;
using QelCertMgrc::Exceptions::UserCancelled;
using ByteArray = qelstd::QelArray<unsigned char>;

// A PIN or PUK that the card's policy refuses: the card's own PIN utilities
// report it as an invalid PIN, or as a bad argument when it is shorter than
// the card allows; a plain module as a length out of range.
bool refusedByPolicy(const InvalidArgument& e)
{
    // Each of these codes gets the message about the policy; other bad arguments go to the general
    // error report.
    return e.GetResultCode() == CKR_PIN_INVALID || e.GetResultCode() == CKR_PIN_LEN_RANGE ||
           e.GetResultCode() == CKR_ARGUMENTS_BAD;
}

// Frees the key handed to an import when the operation ends.
struct KeyOwner {
    // Freeing a null key does nothing, so the owner can take whatever the caller passed.
    EVP_PKEY* key;
    ~KeyOwner() { EVP_PKEY_free(key); }
};
struct RsaKeyOwner {
    // The same for the older key type, which needs its own free function.
    RSA* key;
    ~RsaKeyOwner() { RSA_free(key); }
};

// A short name for messages, such as: private key "Work". deleteSet also uses it for objects that
// are already gone from the card, so it has to manage with what the C++ object holds.
QString describe(const QelCertMgrc::Object& object)
{
    QString kind;
    if (dynamic_cast<const QelCertMgrc::PublicKey*>(&object))
        kind = PKCSWorker::tr("public key");
    else if (dynamic_cast<const QelCertMgrc::PrivateKey*>(&object))
        kind = PKCSWorker::tr("private key");
    else if (dynamic_cast<const QelCertMgrc::Certificate*>(&object))
        kind = PKCSWorker::tr("certificate");
    else
        kind = PKCSWorker::tr("data object");
    // The label is optional; without one, or with an empty one, the kind stands alone.
    if (const auto* storage = dynamic_cast<const QelCertMgrc::StorageObject*>(&object))
        if (storage->Label.HasValue() && !storage->Label.GetValue().empty())
            kind += QStringLiteral(" \"%1\"").arg(QString::fromStdWString(std::wstring(storage->Label.GetValue())));
    return kind;
}

// The card's objects of a class with that CKA_ID, owned by the caller.
qelstd::QelVector<QelCertMgrc::Object*> findById(QelCertMgrc::Card& card, const ByteArray& id,
                                                 QelCertMgrc::ObjectClass::Class objectClass)
{
    // The attributes are only a search pattern, so they can live on the stack until FindObjects
    // returns.
    const QelCertMgrc::ByteArrayAttribute idAttribute(CKA_ID, id);
    const QelCertMgrc::EnumAttribute<QelCertMgrc::ObjectClass::Class> classAttribute(CKA_CLASS, objectClass);
    return card.FindObjects({&idAttribute, &classAttribute});
}

// The card's private keys with that modulus, owned by the caller.
qelstd::QelVector<QelCertMgrc::Object*> findByModulus(QelCertMgrc::Card& card, const ByteArray& modulus)
{
    // For key pairs without an identifier: the modulus is the same in both halves, so it leads
    // from the public key to the private one.
    const QelCertMgrc::ByteArrayAttribute modulusAttribute(CKA_MODULUS, modulus);
    const QelCertMgrc::EnumAttribute<QelCertMgrc::ObjectClass::Class> classAttribute(
        CKA_CLASS, QelCertMgrc::ObjectClass::Class::PrivateKey);
    return card.FindObjects({&modulusAttribute, &classAttribute});
}

// Model categories against the card's CKA_CERTIFICATE_CATEGORY.
unsigned long toCardCategory(int category)
{
    // A category the model does not know becomes 0, the value PKCS #11 uses for unspecified.
    switch (category) {
    case PKCSWorker::AuthorityCert:
        return 2;
    case PKCSWorker::PersonalCert:
        return 1;
    case PKCSWorker::PartnerCert:
        return 3;
    default:
        return 0;
    }
}

int toModelCategory(unsigned long category)
{
    // Undoes toCardCategory for 1, 2 and 3. The value 0 has no counterpart in the model and
    // throws, as does any other number.
    switch (category) {
    case 2:
        return PKCSWorker::AuthorityCert;
    case 1:
        return PKCSWorker::PersonalCert;
    case 3:
        return PKCSWorker::PartnerCert;
    default:
        throw CardManagerException(QStringLiteral("Failed to convert MgrcToModelCategory"));
    }
}

} // namespace

PKCS11Interface& PKCSWorker::facade()
{
    // Operations go through here first, so a missing facade turns into an exception that their
    // handlers report, and not into a null access.
    if (!pkcs_)
        throw CardManagerException(QCoreApplication::translate("QObject", "Application is not initialized."));
    return *pkcs_;
}

void PKCSWorker::logout()
{
    // Does not use facade(), which would throw: logout is called after the try blocks, where no
    // handler would catch it.
    if (pkcs_)
        pkcs_->logout();
}

bool PKCSWorker::loginFor(int* loginResult)
{
    // An exception from the login is not caught here; it goes to the handlers of the calling
    // operation.
    const int result = facade().login();
    // Stored before the test, so that the caller can tell a cancelled login from a wrong PIN in
    // its own signal.
    if (loginResult)
        *loginResult = result;
    if (result == PKCS11Interface::LoggedIn)
        return true;
    // The user has been told by the time false is returned, so callers just leave. They skip their
    // logout, as no login took place.
    reportLoginResult(result);
    return false;
}

void PKCSWorker::reportCancelled(const char* context, const UserCancelled& e, const QString& title)
{
    // A cancel is logged like an exception but shown as information, not as an error.
    logMgrcException(context, e, 2);
    emitMessage(tr("Operation was canceled."), CommonDialog::Info, title);
}

void PKCSWorker::deleteSet(const QList<QelCertMgrc::Object*>& objects, bool withPrivateKeys, const char* context)
{
    // Every object of the set is known before the first one goes.
    std::vector<std::unique_ptr<QelCertMgrc::Object>> found;
    // `order` is the sequence of deletion and only borrows its pointers. `found` owns the private
    // keys looked up here; the objects passed in stay the caller's.
    std::vector<const QelCertMgrc::Object*> order;
    for (QelCertMgrc::Object* object : objects) {
        if (!object)
            continue;
        // Without `withPrivateKeys` this stays null and the set is deleted exactly as listed.
        auto* publicKey = withPrivateKeys ? dynamic_cast<QelCertMgrc::RSAPublicKey*>(object) : nullptr;
        if (publicKey) {
            std::unique_ptr<QelCertMgrc::RSAPrivateKey> privateKey(pkcs_->findPrivateKey(publicKey->Id.GetValue()));
            // The lookup returns a new C++ object for a key that may be in the list already, so
            // handles are compared and not pointers. Queued twice, the key would be gone at its
            // second turn and the deletion would stop with an error.
            const bool listed = privateKey && std::any_of(objects.begin(), objects.end(), [&](QelCertMgrc::Object* other) {
                return other && other->GetHandle() == privateKey->GetHandle();
            });
            if (privateKey && !listed) {
                // The pointer is taken before the owner is moved away. The private key goes ahead
                // of its public key: a list of certificate and public key becomes certificate,
                // private key, public key.
                order.push_back(privateKey.get());
                found.push_back(std::move(privateKey));
            }
        }
        order.push_back(object);
    }
    // Goes in order and stops at the first failure; nothing already deleted is brought back.
    for (size_t i = 0; i < order.size(); ++i) {
        try {
            pkcs_->destroyObject(order[i]);
        } catch (...) {
            QStringList deleted;
            QStringList remaining;
            // Index i is the object that failed, so it counts as remaining. If the second of three
            // fails, the first is listed as deleted and the other two as not deleted.
            for (size_t j = 0; j < order.size(); ++j)
                (j < i ? deleted : remaining).append(describe(*order[j]));
            reportStopped(context, deleted, remaining);
            // The message above tells only how far the deletion got; the cause is reported by the
            // caller's handler.
            throw;
        }
    }
}

void PKCSWorker::reportStopped(const char* context, const QStringList& deleted, const QStringList& remaining)
{
    QelLog::LogError() << context << ": stopped after " << deleted.size() << " of "
                       << deleted.size() + remaining.size() << " objects";
    // `remaining` holds at least the object that failed, while `deleted` can be empty and then
    // reads "nothing". Both texts are inserted by one arg call, so a %1 or %2 inside an object's
    // label is not taken for a placeholder.
    emitMessage(tr("Deleting stopped at an error.\nDeleted: %1\nNot deleted: %2")
                    .arg(deleted.isEmpty() ? tr("nothing") : deleted.join(QStringLiteral(", ")),
                         remaining.join(QStringLiteral(", "))),
                CommonDialog::Close, Worker::tr("Error"));
}

void PKCSWorker::importKeyPair(EVP_PKEY* key, CardMgrQelPKIParser::Certificate correspondingCert, int certType,
                               bool importCert)
{
    // The key belongs to this call from its first line and is freed on every path, a failed login
    // included.
    KeyOwner owner{key};
    std::unique_ptr<QelCertMgrc::RSAPublicKey> publicKey;
    std::unique_ptr<QelCertMgrc::X509Certificate> certificate;
    try {
        // Leaves before the logout at the end, which is not needed as nobody was logged in.
        if (!loginFor())
            return;
        BusyShown busy(busyIndicator_, tr("Importing Key Pair"));
        // Kept only so that the private key can be removed again when the certificate cannot be
        // stored.
        std::unique_ptr<QelCertMgrc::Object> privateKey;
        publicKey.reset(pkcs_->importRSAKey(key, &correspondingCert, &privateKey));
        if (importCert) {
            // The same indicator goes on with a new text, without being hidden in between.
            busy.show(tr("Importing Certificate"));
            try {
                certificate.reset(pkcs_->importCertificate(correspondingCert, 1));
            } catch (...) {
                // The pair without its certificate does not stay.
                QList<QelCertMgrc::Object*> pair{publicKey.get()};
                // The private key may be missing when the card returned no object for it.
                if (privateKey)
                    pair.append(privateKey.get());
                // deleteSet has told the user already if the removal stops halfway. Its exception
                // is dropped, so that the reason why the certificate failed is the one reported.
                // The flag is false because the private key is already in the list.
                try {
                    deleteSet(pair, false, "importKeyPair");
                } catch (...) {
                }
                // The public key is off the card or was reported as left over, so its C++ object
                // is of no more use.
                publicKey.reset();
                throw;
            }
        }
        // Hidden before the signal, so that the indicator is down when the receivers start their
        // work.
        busy.hide();
        QelLog::LogDebug() << "importKeyPair: Operation in worker thread completed.";
        // Ownership of both objects passes to the receiver. The certificate is null when none was
        // to be imported or the card returned no certificate object.
        emit keyPairImportFinished(publicKey.release(), certificate.release(), certType);
    } catch (const CardMgrQelPKIParser::PKIParserException& e) {
        // The certificate is parsed while it is being imported, so its errors can appear in the
        // middle of the operation and get their own message.
        logPKIParserException("importKeyPair", e, 2);
        emitMessage(tr("Error while parsing the certificate."), CommonDialog::Close, Worker::tr("Error"));
    } catch (...) {
        reportCurrentException("importKeyPair");
    }
    // Reached after success and after failure, so the card does not stay logged in between
    // operations.
    logout();
}

void PKCSWorker::importKeyPair(RSA* key)
{
    // Takes over the key as the other overload does; importRSAKey only adds a reference for the
    // time it runs.
    RsaKeyOwner owner{key};
    try {
        if (!loginFor())
            return;
        BusyShown busy(busyIndicator_, tr("Importing Key Pair"));
        // The pair gets no usage flags, as there is no certificate to take them from.
        std::unique_ptr<QelCertMgrc::RSAPublicKey> publicKey(pkcs_->importRSAKey(key));
        busy.hide();
        QelLog::LogDebug() << "importKeyPair: Operation in worker thread completed.";
        // The receiver takes over the public key; the null stands for the certificate this import
        // does not have.
        emit keyPairImportFinished(publicKey.release(), nullptr, 2);
    } catch (const CardMgrQelPKIParser::PKIParserException& e) {
        logPKIParserException("importKeyPair", e, 2);
        emitMessage(tr("Error while parsing the certificate."), CommonDialog::Close, Worker::tr("Error"));
    } catch (...) {
        reportCurrentException("importKeyPair");
    }
    logout();
}

void PKCSWorker::importCert(CardMgrQelPKIParser::Certificate cert, int certCategory)
{
    try {
        if (!loginFor())
            return;
        BusyShown busy(busyIndicator_, tr("Importing Certificate"));
        std::unique_ptr<QelCertMgrc::X509Certificate> created(
            pkcs_->importCertificate(cert, toCardCategory(certCategory)));
        // The category announced is the one the card reports for the stored certificate. The
        // requested one is used only when the card returned no object or no category.
        int resultCategory = certCategory;
        if (created && created->CertificateCategory.HasValue())
            resultCategory = toModelCategory(static_cast<unsigned long>(created->CertificateCategory.GetValue()));
        busy.hide();
        QelLog::LogDebug() << "importCert: Operation in worker thread completed.";
        // The receiver becomes the owner of the certificate object and has to accept null.
        emit certImportFinished(created.release(), resultCategory);
    } catch (...) {
        reportCurrentException("importCert");
    }
    logout();
}

void PKCSWorker::deleteCert(QelCertMgrc::Object* handle)
{
    try {
        if (!loginFor())
            return;
        BusyShown busy(busyIndicator_, tr("Deleting Certificate"));
        // Only the certificate on the card goes; the object behind `handle` is not freed here.
        pkcs_->destroyObject(handle);
        busy.hide();
        QelLog::LogDebug() << "deleteCert: Operation in worker thread completed.";
        emit certDeleted();
    } catch (const UserCancelled& e) {
        reportCancelled("deleteCert", e, tr("Delete certificate"));
    } catch (...) {
        reportCurrentException("deleteCert");
    }
    logout();
}

void PKCSWorker::deleteKeyPair(QelCertMgrc::Object* handle, QByteArray keyID)
{
    QelLog::LogDebug() << "deleteKeyPair: Starting operation in worker thread.";
    try {
        if (!loginFor())
            return;
        BusyShown busy(busyIndicator_, tr("Deleting Key Pair"));
        // The pair as the card holds it now: what an earlier attempt left
        // is deleted by a repeat.
        QelCertMgrc::Card* card = pkcs_->getCard();
        // Objects found on the card are owned here until the deletion is over. `pair` only
        // borrows, as it may also hold the caller's `handle`.
        std::vector<std::unique_ptr<QelCertMgrc::Object>> owned;
        QList<QelCertMgrc::Object*> pair;
        const ByteArray id(reinterpret_cast<const unsigned char*>(keyID.constData()), static_cast<size_t>(keyID.size()));
        if (card && !id.empty()) {
            // Whatever carries the identifier is collected, public keys first. If an earlier
            // attempt removed the public key only, the list holds just the private key. If nothing
            // is left, the list is empty, deleteSet does nothing and the deletion counts as done.
            for (auto objectClass : {QelCertMgrc::ObjectClass::Class::PublicKey, QelCertMgrc::ObjectClass::Class::PrivateKey})
                for (QelCertMgrc::Object* object : findById(*card, id, objectClass)) {
                    owned.emplace_back(object);
                    pair.append(object);
                }
        } else if (handle) {
            // Without an identifier there is no search for the public key; the object passed in is
            // taken as it is and stays the caller's.
            pair.append(handle);
            // Without an identifier the private key of the pair is the one
            // with the public key's modulus.
            auto* publicKey = dynamic_cast<QelCertMgrc::RSAPublicKey*>(handle);
            // An empty modulus would not single out a key, so the search needs a real value.
            if (card && publicKey && publicKey->Modulus.HasValue() && !publicKey->Modulus.GetValue().empty())
                for (QelCertMgrc::Object* object : findByModulus(*card, publicKey->Modulus.GetValue())) {
                    owned.emplace_back(object);
                    pair.append(object);
                }
        }
        // Both halves have been collected above, so deleteSet must not look for private keys
        // again.
        deleteSet(pair, false, "deleteKeyPair");
        busy.hide();
        QelLog::LogDebug() << "deleteKeyPair: Operation in worker thread completed.";
        emit keyPairDeleted();
    } catch (const UserCancelled& e) {
        reportCancelled("deleteKeyPair", e, tr("Delete key pair"));
    } catch (...) {
        reportCurrentException("deleteKeyPair");
    }
    logout();
}

void PKCSWorker::deleteObjects(QList<QelCertMgrc::Object*> objList, QString message)
{
    QelLog::LogDebug() << "deleteObjects: Starting operation in worker thread.";
    // Failure is assumed until the last step is done, so a handler below does not have to set the
    // result.
    OperationResult::Result result = OperationResult::Failure;
    try {
        int login = 0;
        if (!loginFor(&login)) {
            // This path returns early and would miss the signal at the end, so it sends its own.
            // Here a cancel at the PIN window is told apart from a failed login.
            emit deleteObjectsFinished(login == PKCS11Interface::Cancelled ? OperationResult::Cancelled
                                                                           : OperationResult::Failure);
            return;
        }
        BusyShown busy(busyIndicator_, message);
        // With true, the private key belonging to each RSA public key in the list is deleted too,
        // even when it is not listed.
        deleteSet(objList, true, "deleteObjects");
        busy.hide();
        QelLog::LogDebug() << "deleteObjects: Operation in worker thread completed.";
        result = OperationResult::Success;
    } catch (const UserCancelled& e) {
        // The result stays Failure when the cancel comes during the deletion, after a successful
        // login.
        reportCancelled("deleteObjects", e, message);
    } catch (...) {
        reportCurrentException("deleteObjects");
    }
    // Logged out after success as after failure.
    logout();
    // Sent after the logout, so the receiver can start the next operation on a card that is logged
    // out.
    emit deleteObjectsFinished(result);
}

QelCertMgrc::Extensions::Starcos::ContainerUtils* PKCSWorker::containerUtils()
{
    // getCard opens the card when needed. The result is null both without a card and for a card
    // that does not have key containers, so each caller has to test it.
    QelCertMgrc::Card* card = facade().getCard();
    return card ? card->GetOrCreateExtension<QelCertMgrc::Extensions::Starcos::ContainerUtils>() : nullptr;
}

// One object is handled as a list of one, so login, messages and the finishing signal are those of
// deleteContainers.
void PKCSWorker::deleteContainer(QelCertMgrc::Object* handle) { deleteContainers({handle}); }

void PKCSWorker::deleteContainer(QelCertMgrc::Extensions::FileStorage::FileHandle handle)
{
    // Unlike the deletion by object, this one does not go through loginFor, and so it has no
    // logout at the end either.
    QelLog::LogDebug() << "deleteContainer: Starting operation in worker thread.";
    OperationResult::Result result = OperationResult::Failure;
    try {
        BusyShown busy(busyIndicator_, tr("deleting container"));
        auto* utils = containerUtils();
        // Thrown inside the try block, so it is reported like an error from the card and the
        // finishing signal still follows.
        if (!utils)
            throw QelCertMgrc::Exceptions::InvalidOperation(0, L"Card has no key containers");
        // The file only serves to find the container; it is the whole container that is deleted.
        utils->DeleteContainer(utils->GetContainerForFile(handle));
        busy.hide();
        QelLog::LogDebug() << "deleteContainer: Operation in worker thread completed.";
        result = OperationResult::Success;
    } catch (const UserCancelled& e) {
        reportCancelled("deleteContainer", e, tr("deleting container"));
    } catch (...) {
        reportCurrentException("deleteContainer");
    }
    // Sent for every outcome. After a cancel the result is Failure, as it was set at the start.
    emit deleteContainerFinished(result);
}

void PKCSWorker::importDataFile(QelCertMgrc::Extensions::FileStorage* storage, QString name, QByteArray content)
{
    QelLog::LogDebug() << "importDataFile: Starting operation in worker thread.";
    try {
        // A missing storage takes the same way to the user as an error from the card.
        if (!storage)
            throw QelCertMgrc::Exceptions::InvalidArgument(0, L"storage is nullptr", 0, L"storage");
        BusyShown busy(busyIndicator_, tr("importing data file"));
        // The content of a protected file is not left behind in memory.
        struct Wiped {
            // `bytes` is the copy in the type that StoreFile needs, and `content` refers to this
            // function's own parameter. The destructor wipes both, after an exception as well.
            ByteArray bytes;
            QByteArray& content;
            ~Wiped()
            {
                qelwin::SecureWipe(bytes.data(), bytes.size());
                // QByteArray shares its buffer between copies. Detaching first makes sure that the
                // overwriting does not change the bytes of another copy that may still be in use.
                content.detach();
                qelwin::SecureWipe(content.data(), static_cast<size_t>(content.size()));
            }
        } copy{ByteArray(reinterpret_cast<const unsigned char*>(content.constData()),
                         reinterpret_cast<const unsigned char*>(content.constData()) + content.size()),
               content};
        const QelCertMgrc::Extensions::FileStorage::FileHandle handle =
            storage->StoreFile(name.toStdWString(), copy.bytes);
        busy.hide();
        QelLog::LogDebug() << "importDataFile: Operation completed";
        // The signal passes on the handle of the stored file and not its content, which is wiped
        // when the block ends.
        emit importDataFileFinished(handle);
    } catch (const UserCancelled& e) {
        reportCancelled("importDataFile", e, tr("Import data file"));
    } catch (...) {
        reportCurrentException("importDataFile");
    }
}

void PKCSWorker::deleteDataFile(QelCertMgrc::Extensions::FileStorage::FileHandle handle, bool isCertRequest)
{
    QelLog::LogDebug() << "deleteDataFile: Starting operation in worker thread.";
    try {
        // The handle itself names the storage to be used, so one without a storage cannot be acted
        // on.
        if (!handle.storage)
            throw QelCertMgrc::Exceptions::InvalidArgument(0, L"fileHandle.GetStorage() == nullptr", 0, L"fileHandle");
        // The flag only selects the texts; a certificate request is deleted in the same way as any
        // data file.
        BusyShown busy(busyIndicator_, isCertRequest ? tr("deleting certificate request") : tr("deleting data file"));
        // The storage deletes lists of files, so the single handle is wrapped in one.
        handle.storage->DeleteFiles(qelstd::QelVector<QelCertMgrc::Extensions::FileStorage::FileHandle>{handle});
        busy.hide();
        QelLog::LogDebug() << "deleteDataFile: Operation completed";
        emit deleteDataFileFinished();
    } catch (const UserCancelled& e) {
        reportCancelled("deleteDataFile", e, isCertRequest ? tr("Delete cert request") : tr("Delete data file"));
    } catch (...) {
        reportCurrentException("deleteDataFile");
    }
}

void PKCSWorker::exportDataFile(QelCertMgrc::Extensions::FileStorage::FileHandle handle, QUrl path,
                                bool isCertRequest)
{
    QelLog::LogDebug() << "exportDataFile: Starting operation in worker thread.";
    try {
        if (!handle.storage)
            throw QelCertMgrc::Exceptions::InvalidArgument(0, L"fileHandle.GetStorage() == nullptr", 0, L"fileHandle");
        // The content may come from a protected file, so the buffer is wiped on every way out, the
        // early returns included.
        struct Wiped {
            ByteArray bytes;
            ~Wiped() { qelwin::SecureWipe(bytes.data(), bytes.size()); }
        } read{handle.storage->GetFileContent(handle)};
        const ByteArray& content = read.bytes;
        // A URL that is not a local file gives an empty path.
        const QString local = path.toLocalFile();
        // Written as an open for writing would, but whole or not at all.
        qelwin::ReplacingFile file(QFile::encodeName(local).toStdString(), qelwin::ReplaceOptions::OfOpenedFile());
        if (!file.Open()) {
            QelLog::LogError() << "exportDataFile: Failed to open file" << local.toStdString();
            emitMessage(QStringLiteral("%1 \"%2\"").arg(tr("Failed to open file"), local), CommonDialog::Close,
                        Worker::tr("Error"));
            return;
        }
        // Commit is reached only after a complete write. If either step fails, the destination
        // keeps what it had before, as the new content replaces it only on commit.
        if (!file.Write(content.data(), content.size()) || !file.Commit()) {
            QelLog::LogError() << "exportDataFile: Write to file failed";
            emitMessage(tr("Write to file failed"), CommonDialog::Close, Worker::tr("Error"));
            return;
        }
        QelLog::LogDebug() << "exportDataFile: Operation completed";
        // Sent only when the file is in place; the failures above end with a message and no
        // signal.
        emit exportDataFileFinished(path);
    } catch (const UserCancelled& e) {
        reportCancelled("exportDataFile", e, isCertRequest ? tr("Export cert request") : tr("Export data file"));
    } catch (...) {
        reportCurrentException("exportDataFile");
    }
}

void PKCSWorker::GetContainerInfo(QelCertMgrc::Extensions::FileStorage::FileHandle handle)
{
    QelLog::LogDebug() << "GetContainerInfo: Starting in worker thread";
    try {
        // The cast also gives null for a handle without a storage, so an empty handle ends here
        // too and not in an access through a null pointer.
        if (!dynamic_cast<QelCertMgrc::Extensions::Starcos::FileStorage*>(handle.storage)) {
            QelLog::LogWarning() << "GetContainerInfo: FileHandle does not belong to Starcos FileStorage";
            emit GetContainerInfoFailed();
            return;
        }
        auto* utils = containerUtils();
        if (!utils) {
            QelLog::LogWarning() << "GetContainerInfo: Could not get ContainerUtils";
            emit GetContainerInfoFailed();
            return;
        }
        const auto container = utils->GetContainerForFile(handle);
        // The creation time is counted in seconds since 1970 and becomes a date in local time.
        emit GetContainerInfoFinished(QString::fromStdWString(utils->GetName(container)),
                                      QDateTime::fromSecsSinceEpoch(utils->GetCreationTime(container)));
    } catch (...) {
        reportCurrentException("GetContainerInfo");
        // The receiver waits for one of the two signals, so a failure is announced as well as
        // reported to the user.
        emit GetContainerInfoFailed();
    }
    QelLog::LogDebug() << "GetContainerInfo: finished";
}

void PKCSWorker::deleteContainers(QList<QelCertMgrc::Object*> handles)
{
    QelLog::LogDebug() << "deleteContainer: Starting operation in worker thread.";
    OperationResult::Result result = OperationResult::Failure;
    try {
        int login = 0;
        if (!loginFor(&login)) {
            // The signal at the end is skipped by this return, so it is sent here, with a
            // cancelled login told apart from other failures.
            emit deleteContainerFinished(login == PKCS11Interface::Cancelled ? OperationResult::Cancelled
                                                                             : OperationResult::Failure);
            return;
        }
        BusyShown busy(busyIndicator_, tr("deleting container"));
        auto* utils = containerUtils();
        if (!utils)
            throw QelCertMgrc::Exceptions::InvalidOperation(0, L"Card has no key containers");
        // Every container is found before the first one goes; one object
        // stands for each (its record is looked up again for the deletion,
        // as a deletion may read the card's records anew).
        struct Container {
            // The name is read in advance, because it is still needed for the message when the
            // container is already gone.
            uint32_t id;
            QString name;
            QelCertMgrc::Object* object;
        };
        std::vector<Container> containers;
        for (QelCertMgrc::Object* object : handles) {
            if (!object)
                continue;
            const auto container = utils->GetContainerForObject(*object);
            const uint32_t id = utils->GetId(container);
            // Several of the objects can belong to one container, such as a public key, its
            // private key and the certificate. With three objects of container 5 and one of
            // container 7 the list gets two entries; a second entry for 5 would fail as soon as
            // the first one had been deleted.
            if (std::none_of(containers.begin(), containers.end(), [id](const Container& c) { return c.id == id; }))
                containers.push_back({id, QString::fromStdWString(utils->GetName(container)), object});
        }
        for (size_t i = 0; i < containers.size(); ++i) {
            try {
                // Stops at the first failure; containers deleted before it are not restored.
                utils->DeleteContainer(utils->GetContainerForObject(*containers[i].object));
            } catch (...) {
                QStringList deleted;
                QStringList remaining;
                // The container at index i is the one that failed, so it is listed with those that
                // remain.
                for (size_t j = 0; j < containers.size(); ++j)
                    (j < i ? deleted : remaining).append(QStringLiteral("\"%1\"").arg(containers[j].name));
                reportStopped("deleteContainer", deleted, remaining);
                // Passed on, so that the handlers below can tell a cancel from an error and report
                // the cause.
                throw;
            }
        }
        busy.hide();
        QelLog::LogDebug() << "deleteContainer: Operation in worker thread completed.";
        result = OperationResult::Success;
    } catch (const UserCancelled& e) {
        reportCancelled("deleteContainer", e, tr("deleting container"));
    } catch (...) {
        reportCurrentException("deleteContainer");
    }
    // Logged out after success as after failure.
    logout();
    emit deleteContainerFinished(result);
}

void PKCSWorker::GetContainerInfo(QelCertMgrc::Object* handle)
{
    QelLog::LogDebug() << "GetContainerInfo: Starting in worker thread";
    try {
        auto* utils = containerUtils();
        if (!handle) {
            emit GetContainerInfoFailed();
            return;
        }
        if (!utils) {
            QelLog::LogWarning() << "GetContainerInfo: Could not get ContainerUtils";
            emit GetContainerInfoFailed();
            return;
        }
        const auto container = utils->GetContainerForObject(*handle);
        // Both values are read before the signal is sent, so an error in either one leads to the
        // failure signal alone.
        const QString name = QString::fromStdWString(utils->GetName(container));
        const QDateTime created = QDateTime::fromSecsSinceEpoch(utils->GetCreationTime(container));
        emit GetContainerInfoFinished(name, created);
    } catch (...) {
        reportCurrentException("GetContainerInfo");
        emit GetContainerInfoFailed();
    }
    QelLog::LogDebug() << "GetContainerInfo: finished";
}

void PKCSWorker::pinOperation(bool unblock)
{
    const QString title = unblock ? tr("Unblock PIN") : tr("Change PIN");
    try {
        // Both steps log the user out and wipe the typed PINs inside the facade, so no loginFor
        // and no logout are needed here.
        if (unblock) {
            facade().unlockPIN();
            emitMessage(tr("PIN was unblocked."), CommonDialog::Info, title);
        } else {
            facade().changePIN();
            emitMessage(tr("PIN was changed."), CommonDialog::Info, title);
        }
    } catch (const InvalidArgument& e) {
        // A refused PIN is something the user can correct, so it gets its own text. The test sits
        // inside the handler because the same exception type also covers other bad arguments.
        if (refusedByPolicy(e)) {
            logMgrcException(unblock ? "unblockPIN" : "changePIN", e, 2);
            // Both places marked %1 are filled by the one argument: "PIN does not conform to PIN
            // policy".
            emitMessage(unblock ? tr("PIN or PUK does not conform to policy")
                                : tr("%1 does not conform to %1 policy").arg(QStringLiteral("PIN")),
                        CommonDialog::Close, title);
        } else {
            // Still inside the handler, so the exception being handled is the one that gets
            // reported.
            reportCurrentException(unblock ? "unblockPIN" : "changePIN");
        }
    } catch (const UserCancelled& e) {
        logMgrcException(unblock ? "unblockPIN" : "changePIN", e, 2);
        emitMessage(tr("Operation was canceled."), CommonDialog::Info, title);
    } catch (...) {
        reportCurrentException(unblock ? "unblockPIN" : "changePIN");
    }
}

void PKCSWorker::changePIN()
{
    pinOperation(false);
    // Sent whatever the outcome was, as pinOperation has handled and reported any failure. It
    // tells that the operation is over, not that the PIN was changed.
    emit changePINFinished();
}

void PKCSWorker::unblockPIN()
{
    pinOperation(true);
    // As after a change, this marks the end of the operation and not its success.
    emit unblockPINFinished();
}

// False means that there was no card or that the card has no such storage, and the operation was
// not started. True means that it was started; it may still have failed or been cancelled.
bool PKCSWorker::storagePinOperation(StoragePinStep step)
{
    struct Texts {
        const char* context;
        const char* title;
        const char* done;
    };
    // Indexed by the value of the step, so the rows must stay in the order of the StoragePinStep
    // enumerators. QT_TR_NOOP only marks the texts for translation; tr translates them when they
    // are used.
    static const Texts kTexts[] = {
        {"changeSecureFileStoragePIN", QT_TR_NOOP("Change secure file storage PIN"),
         QT_TR_NOOP("Secure file storage PIN was changed.")},
        {"unlockSecureFileStoragePIN", QT_TR_NOOP("Unlock secure file storage PIN"),
         QT_TR_NOOP("Secure file storage PIN was unblocked.")},
        {"initSecureFileStoragePIN", QT_TR_NOOP("Init PIN for protected repository"),
         QT_TR_NOOP("PIN for protected repository was initialized.")},
    };
    const Texts& texts = kTexts[static_cast<int>(step)];
    const QString title = tr(texts.title);
    QelLog::LogDebug() << texts.context << ": start in worker thread";
    try {
        QelCertMgrc::Card* card = facade().getCard();
        if (!card) {
            emitMessage(tr("No card chosen."), CommonDialog::Info, title);
            return false;
        }
        auto* storage = card->GetOrCreateExtension<QelCertMgrc::Extensions::Starcos::SecureFileStorage>();
        if (!storage) {
            emitMessage(tr("Card doesn't support protected personal repository."), CommonDialog::Info, title);
            return false;
        }
        // The storage asks for the PINs itself; nothing is passed in here.
        switch (step) {
        case StoragePinStep::Change:
            storage->ChangePIN();
            break;
        case StoragePinStep::Unlock:
            storage->UnlockPIN();
            break;
        case StoragePinStep::Initialise:
            storage->InitPIN();
            break;
        }
        emitMessage(tr(texts.done), CommonDialog::Info, title);
    } catch (const UserCancelled& e) {
        // A cancel is only logged here, without the message that a cancelled change of the card
        // PIN shows.
        logMgrcException(texts.context, e, 2);
    } catch (...) {
        reportCurrentException(texts.context);
    }
    return true;
}

void PKCSWorker::changeSecureFileStoragePIN()
{
    // The signal is left out only when the card or its storage was missing.
    if (storagePinOperation(StoragePinStep::Change))
        emit changeSecureFileStoragePINFinished();
}

void PKCSWorker::unlockSecureFileStoragePIN()
{
    if (storagePinOperation(StoragePinStep::Unlock))
        emit unlockSecureFileStoragePINFinished();
}

void PKCSWorker::initSecureFileStoragePIN()
{
    if (storagePinOperation(StoragePinStep::Initialise))
        emit initSecureFileStoragePINFinished();
}

void PKCSWorker::initCard()
{
    QelLog::LogDebug() << "initCard: start in worker thread";
    const QString title = tr("Card initialization");
    try {
        // Opens the card if it is not open yet; the result is null when the reader is empty.
        QelCertMgrc::Card* card = facade().getCard();
        if (!card) {
            emitMessage(tr("No card chosen."), CommonDialog::Info, title);
            return;
        }
        card->InitCard(std::wstring());
        emitMessage(tr("Card was initialized."), CommonDialog::Info, title);
    } catch (const InvalidArgument& e) {
        // The initialisation sets PINs as well, so the card can refuse them for the same reasons
        // as in pinOperation.
        if (refusedByPolicy(e)) {
            logMgrcException("initCard", e, 2);
            emitMessage(tr("PIN or PUK does not conform to policy"), CommonDialog::Close, title);
        } else {
            reportCurrentException("initCard");
        }
    } catch (const UserCancelled& e) {
        // Only logged; the finishing signal below follows all the same.
        logMgrcException("initCard", e, 2);
    } catch (...) {
        reportCurrentException("initCard");
    }
    emit initCardFinished();
}

void PKCSWorker::setReader(int selectedIndex)
{
    std::shared_ptr<LoadPromise> result = setReaderInternal(selectedIndex);
    // This part runs once the load has been decided, which can be much later when the user first
    // has to answer the dialog about the PIN change. Errors of the load are stored in the promise
    // and come out again at value.get().
    result->then([this](LoadPromise::ValGetter value) {
        CardLoadResult::Result r = CardLoadResult::Error;
        try {
            r = value.get();
        } catch (const QelCertMgrc::Exceptions::CardError& e) {
            // A card pulled out while it was being read is treated as an empty reader and not
            // shown as an error.
            if (e.GetResultCode() == CKR_TOKEN_NOT_PRESENT) {
                r = CardLoadResult::NoCardInserted;
            } else {
                logMgrcException("setSlot", e, 2);
                // The exception object ends with this handler, while receivers may get the signal
                // later on another thread, so they are given a copy of their own.
                emit exceptionThrown(QSharedPointer<qelstd::QelException>(e.Clone()));
            }
        } catch (...) {
            reportCurrentException("setSlot");
        }
        // The reader's description is sent first, so that receivers have it when they learn that
        // the load is finished. Both signals follow every outcome.
        emit loadedReaderRead(readLoadedReader());
        emit loadCardFinished(r);
    });
}

LoadedReader PKCSWorker::readLoadedReader()
{
    LoadedReader loaded;
    QelCertMgrc::Reader* reader = pkcs_ ? pkcs_->currentReader() : nullptr;
    // Without a facade or a chosen reader the default state, NoReader, is returned.
    if (!reader)
        return loaded;
    try {
        // Set before the first query, so that any exception that is not handled specially leaves
        // Failed behind.
        loaded.state = LoadedReader::Failed;
        const auto info = reader->GetSlotInfo();
        loaded.name = QString::fromStdWString(info.description);
        // The slot tells whether there is a token at all, and the reader whether it is a card that
        // can be used. A token without a usable card makes UnsupportedCard.
        if (!info.IsTokenPresent())
            loaded.state = LoadedReader::NoToken;
        else
            loaded.state = reader->IsCardPresent() ? LoadedReader::CardPresent : LoadedReader::UnsupportedCard;
    } catch (const QelCertMgrc::Exceptions::CardError& e) {
        // The card was taken out between two queries. This state is kept apart from NoToken and
        // raises no error message.
        if (e.GetResultCode() == CKR_TOKEN_NOT_PRESENT) {
            loaded.state = LoadedReader::TokenGone;
        } else {
            logMgrcException("onLoadCardFinishedInternal", e, 2);
            emit exceptionThrown(QSharedPointer<qelstd::QelException>(e.Clone()));
        }
    } catch (...) {
        reportCurrentException("onLoadCardFinishedInternal");
    }
    return loaded;
}

std::shared_ptr<PKCSWorker::LoadPromise> PKCSWorker::setReaderInternal(int selectedIndex)
{
    // Every outcome goes into this promise, errors included, so the caller has only one place to
    // look.
    auto result = LoadPromise::create();
    QelLog::LogDebug() << "setReaderInternal: selected slot index: " << selectedIndex;
    try {
        // A false result means that there is no module list; an index out of range throws and is
        // stored by the handler at the end.
        if (!pkcs_ || !pkcs_->setReader(selectedIndex)) {
            result->setValue(CardLoadResult::Error);
            return result;
        }
        QelCertMgrc::Reader* reader = pkcs_->currentReader();
        // Tested before the extensions are used, as they need a card to read from.
        if (!reader || !reader->IsCardPresent()) {
            result->setValue(CardLoadResult::NoCardInserted);
            return result;
        }
        QelCertMgrc::Card* card = pkcs_->getCard();
        // Either of the two can be null, for a card or a reader without that extension. A missing
        // one does not force a PIN change.
        auto* cardInfo = card ? card->GetOrCreateExtension<QelCertMgrc::Extensions::Starcos::CardInfo>() : nullptr;
        auto* pinUtils = reader->GetExtension<QelCertMgrc::Extensions::PINUtils>();
        // A PIN shorter than new PINs must be, or one that has expired.
        const bool forced =
            (cardInfo && cardInfo->IsPINChangeRequired()) || (pinUtils && pinUtils->IsPINExpired(1));
        if (!forced) {
            // The data is loaded before the promise gets its value, so whoever waits for Success
            // finds the model filled.
            loadCardData();
            result->setValue(CardLoadResult::Success);
            return result;
        }
        QelLog::LogDebug() << "setReaderInternal: forcing PIN change";
        auto answer = AnswerPromise::create();
        // The call does not wait for the user. Each button's callback holds its own share of the
        // promise, which keeps it alive after this function has returned.
        requestDialog(tr("Policy requires PIN change"), tr("ForcedPinChange"), CommonDialog::Info,
                      [answer] { answer->setValue(true); }, [answer] { answer->setValue(false); });
        // Runs when the user has answered. It captures `result` by value, so the promise handed to
        // the caller lives until it is settled here.
        answer->then([this, result](AnswerPromise::ValGetter value) {
            try {
                if (value.get()) {
                    // The facade is called directly and not through pinOperation, which would
                    // handle the errors itself. Here a failed or cancelled change has to reach the
                    // promise, and the card's data is then not loaded.
                    pkcs_->changePIN();
                    loadCardData();
                    result->setValue(CardLoadResult::Success);
                } else {
                    // Declining counts as a cancel: the reader stays selected, but the card's data
                    // is not loaded.
                    result->setException(std::make_exception_ptr(UserCancelled(0, L"")));
                }
            } catch (...) {
                // No handler of the surrounding function is active any more when this runs, so the
                // exception has to be stored here or the promise would never be settled.
                result->setException(std::current_exception());
            }
        });
    } catch (...) {
        result->setException(std::current_exception());
    }
    // The promise may still be open at this point, when the dialog has not been answered.
    return result;
}

// One function for all workers, null until it is set. It keeps the worker free of any knowledge of
// how the model is filled.
PKCSWorker::CardDataLoading PKCSWorker::cardDataLoading_ = nullptr;

void PKCSWorker::setCardDataLoading(CardDataLoading loading) { cardDataLoading_ = loading; }

void PKCSWorker::loadCardData()
{
    // Shown for the whole loading; the destructor hides it, also when the loading throws.
    BusyShown busy(busyIndicator_, tr("Data downloading from the smart card"));
    // Without a loading function or a model nothing is read, and the callers still report the load
    // as successful.
    if (cardDataLoading_ && model_)
        cardDataLoading_(pkcs_, model_);
}
