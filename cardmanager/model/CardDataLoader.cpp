/*
 * Reads a card's contents into item objects and hands them to the model. load() builds the items
 * on the calling thread, moves them to the model's thread as they are finished, and then passes
 * everything over in a single call made on that thread. Ownership travels with the data: first the
 * loader's members hold the items, then a shared HandOver, then the model. Whichever holder goes
 * away early gives what it still has to releaseBuilt().
 */
#include "model/CardDataLoader.h"

#include "model/CAuditLog.h"
#include "model/CAuthCert.h"
#include "model/CCardInfo.h"
#include "model/CContainer.h"
#include "model/CDataFile.h"
#include "model/CKeyPair.h"
#include "model/CModel.h"
#include "model/CPersonalCert.h"
#include "model/CertificateItemBuilders.h"
#include "workers/CardNumber.h"
#include "workers/CertificateDisplayData.h"
#include "workers/PKCS11Interface.h"

#include "cardmanager/CardManagerLog.h"

#include "certmgr/Card.h"
#include "certmgr/Exceptions.h"
#include "certmgr/Object.h"
#include "certmgr/Reader.h"
#include "certmgr/extensions/PKCSFileStorage.h"
#include "certmgr/extensions/gemalto/CardProperties.h"
#include "certmgr/extensions/starcos/CardInfo.h"
#include "certmgr/extensions/starcos/ContainerUtils.h"
#include "certmgr/extensions/starcos/FileStorage.h"
#include "certmgr/extensions/starcos/SecureFileStorage.h"
#include "common/QelException.h"
#include "common/QelLog.h"
#include "platform/RsaPublicKeyFromParts.h"

#include <QDateTime>
#include <QMetaObject>
#include <QThread>

#include <openssl/evp.h>
#include <openssl/x509.h>

#include <initializer_list>
#include <memory>

namespace {

using QelCertMgrc::Extensions::FileStorage;

// Lies in the range PKCS#11 leaves to vendors, which starts at 0x80000000, so the standard gives
// it no meaning. createKeyPair() takes a true value as the sign of a qualified signature key.
constexpr CK_ATTRIBUTE_TYPE kEsignAttribute = 0x80000013;

// The bytes are copied, so the result stays valid after value is gone.
QByteArray bytes(const qelstd::QelArray<unsigned char>& value)
{
    return QByteArray(reinterpret_cast<const char*>(value.data()), static_cast<int>(value.size()));
}

// A byte attribute that must be set and hold bytes.
QByteArray requiredBytes(const QelCertMgrc::ByteArrayAttribute& attribute, const wchar_t* name)
{
    const auto& value = attribute.GetValue();
    if (value.size() == 0)
        throw qelstd::StdLibException(100, name);
    return bytes(value);
}

// Makes a unique_ptr deleter from an OpenSSL free function. The function is a template argument,
// so the smart pointer has nothing extra to store.
template <typename T, void (*Free)(T*)>
struct Freeing {
    void operator()(T* p) const { Free(p); }
};

// The DER SubjectPublicKeyInfo of the RSA key (n, e); empty when OpenSSL
// cannot make it.
QByteArray rsaPublicKeyInfo(const QByteArray& modulus, const QByteArray& exponent)
{
    std::unique_ptr<EVP_PKEY, Freeing<EVP_PKEY, EVP_PKEY_free>> key(qelwin::RsaPublicKeyFromParts(
        reinterpret_cast<const unsigned char*>(modulus.constData()), static_cast<size_t>(modulus.size()),
        reinterpret_cast<const unsigned char*>(exponent.constData()), static_cast<size_t>(exponent.size())));
    if (!key)
        return QByteArray();
    // The pointer must start as null: only then does i2d_PUBKEY allocate the buffer itself instead
    // of writing to the given address. The buffer belongs to the caller and is freed once
    // QByteArray has copied it.
    unsigned char* der = nullptr;
    const int length = i2d_PUBKEY(key.get(), &der);
    if (length <= 0)
        return QByteArray();
    QByteArray info(reinterpret_cast<const char*>(der), length);
    OPENSSL_free(der);
    return info;
}

// The certificate's type must be set; only X.509 certificates are shown.
bool isX509(const QelCertMgrc::Object& object)
{
    const auto* certificate = dynamic_cast<const QelCertMgrc::Certificate*>(&object);
    // An object that is no certificate at all is an error and ends the load, while a certificate
    // of another type only gives false and is skipped by the callers.
    if (!certificate)
        throw QelCertMgrc::Exceptions::InvalidOperation(0, L"Attempted to get value of unset attribute");
    return certificate->CertificateType.GetValue() == QelCertMgrc::CertificateType::Type::X509;
}

// The caller owns the returned objects and has to delete them.
qelstd::QelVector<QelCertMgrc::Object*> certificatesOf(QelCertMgrc::Card& card,
                                                       QelCertMgrc::CertificateCategory::Category category)
{
    const QelCertMgrc::EnumAttribute<QelCertMgrc::CertificateCategory::Category> attribute(
        CKA_CERTIFICATE_CATEGORY, category);
    return card.FindObjects({&attribute});
}

template <typename Extension>
Extension* extensionOf(QelCertMgrc::Card* card)
{
    try {
        return card->GetOrCreateExtension<Extension>();
    } catch (const qelstd::QelException&) {
        // Not a card of that kind.
        return nullptr;
    }
}

} // namespace

// Needs a certificate whose type and title are already set, since both are copied at this moment
// and later changes do not reach the key pair through here.
void linkKeyPair(CKeyPair* keyPair, CCertificate* certificate)
{
    keyPair->setCertType(certificate->certTypeValue());
    keyPair->setCorrespondingCertName(certificate->objectTitle());
}

CardDataLoader::CardDataLoader(PKCS11Interface* facade, CModel* model) : facade_(facade), model_(model) {}

// Objects built but not handed over; they may live on the model's thread
// already, so they go there.
void releaseBuilt(QObject* cardInfo, QObject* auditLog, const std::initializer_list<QList<QObject*>*>& lists)
{
    for (QObject* object : {cardInfo, auditLog})
        if (object)
            object->deleteLater();
    for (QList<QObject*>* list : lists) {
        for (QObject* object : *list) {
            // A container's items stand in none of the lists, so they are reached through the
            // container while it still exists.
            if (auto* container = qobject_cast<CContainer*>(object))
                for (CPKIObject* item : container->items())
                    item->deleteLater();
            object->deleteLater();
        }
        // Emptying the list keeps a second call from releasing the same objects again.
        list->clear();
    }
}

CardDataLoader::~CardDataLoader()
{
    // After a complete load() the members have been swapped with empty ones, so there is nothing
    // left to release here.
    releaseBuilt(cardInfo_, auditLog_, {&authCerts_, &containers_, &partnerCerts_, &pkcsDataFiles_, &secureDataFiles_});
}

void CardDataLoader::toModel(QObject* object) const
{
    // Qt lets an object be moved only from the thread it currently lives on, so this has to be
    // called by the thread that built the object, and it cannot be undone from here afterwards.
    if (model_)
        object->moveToThread(model_->thread());
}

CCardInfo* CardDataLoader::createCardInfo()
{
    // The info is filled as far as the card allows: without a card it has only the facade, and
    // with an empty reader only the reader's name is added. The caller gets an object in each of
    // these cases, never null.
    auto info = std::make_unique<CCardInfo>();
    info->setFacade(facade_);
    QelCertMgrc::Card* card = facade_ ? facade_->getCard() : nullptr;
    if (!card)
        return info.release();
    QelCertMgrc::Reader* reader = card->GetReader();
    if (!reader)
        return info.release();
    info->setReader(QString::fromStdWString(reader->GetSlotInfo().description));
    if (!reader->IsCardPresent())
        return info.release();
    const auto token = card->GetTokenInfo();
    // PKCS#11 pads the token's text fields with blanks to a fixed length, hence the trimming.
    info->setType(QString::fromStdWString(token.model).trimmed());
    info->setNumber(QString::fromLatin1(token.serialNumber.data(), static_cast<int>(token.serialNumber.size())).trimmed());
    info->updateStatus();
    QelCertMgrc::Extensions::Gemalto::CardProperties* properties = nullptr;
    try {
        properties = reader->GetOrCreateExtension<QelCertMgrc::Extensions::Gemalto::CardProperties>();
    } catch (const QelCertMgrc::Exceptions::CardNotRecognized&) {
        throw;
    } catch (const qelstd::QelException&) {
        properties = nullptr;
    }
    if (properties) {
        // Replaces the number taken from the token above. A card with these properties is finished
        // here and is not asked for the Starcos details.
        info->setNumber(FormatCardNumber(properties->GetSerialNumber()));
        return info.release();
    }
    if (auto* extension = extensionOf<QelCertMgrc::Extensions::Starcos::CardInfo>(card)) {
        info->setAppVersion(QStringLiteral("%1.%2").arg(extension->versionMajor).arg(extension->versionMinor));
        info->setCardHolder(QStringLiteral("%1 %2").arg(QString::fromStdWString(extension->holderFirstPart),
                                                          QString::fromStdWString(extension->holderSecondPart)));
        info->setIssueDate(QString::fromLatin1(extension->issueDate.data(), static_cast<int>(extension->issueDate.size())));
        info->setCardHolderCompany(QString::fromStdWString(extension->company));
    }
    return info.release();
}

CKeyPair* CardDataLoader::createKeyPair(const QelCertMgrc::Object& object)
{
    const auto* key = dynamic_cast<const QelCertMgrc::RSAPublicKey*>(&object);
    if (!key)
        throw QelCertMgrc::Exceptions::InvalidOperation(0, L"Attempted to get value of unset attribute");
    // Held by a unique_ptr until the end, because several of the attribute reads below can throw
    // and the half-built item must then be freed.
    auto keyPair = std::make_unique<CKeyPair>();
    keyPair->setIdentifier(requiredBytes(key->Id, L"CKA_ID"));
    // A starting value: linkKeyPair() replaces it when a certificate with the same identifier
    // turns up in the group, and a key pair without one keeps it.
    keyPair->setCertType(2);
    // Local is the PKCS#11 flag for a key generated on the token itself; such a key gets 0, an
    // imported one 1.
    keyPair->setOrigin(key->Local.GetValue() ? 0 : 1);
    keyPair->setKeySize(static_cast<int>(key->ModulusBits.GetValue()));
    const QByteArray modulus = requiredBytes(key->Modulus, L"CKA_MODULUS");
    QelCertMgrc::BoolAttribute esign(kEsignAttribute);
    int purpose = CKeyPair::SignatureKey;
    // The order decides: a key with the eSign attribute stays a qualified signature key even if it
    // may also encrypt. ReadAttribute() comes first so that the value is not asked for when the
    // card does not have it. For example, a key without the attribute but with Wrap set becomes an
    // ExchangeKey, and one with none of these flags stays a SignatureKey.
    if (object.ReadAttribute(esign) && esign.GetValue())
        purpose = CKeyPair::QualifiedSignatureKey;
    else if (key->Encrypt.GetValue() || key->Derive.GetValue() || key->Wrap.GetValue())
        purpose = CKeyPair::ExchangeKey;
    keyPair->setPurpose(purpose);
    const QByteArray exponent = bytes(key->PublicExponent.GetValue());
    keyPair->setPublicKeyParts(modulus, exponent, rsaPublicKeyInfo(modulus, exponent));
    // setHandle() takes ownership while object stays with the caller, so the item gets a clone of
    // its own.
    keyPair->setHandle(object.Clone());
    keyPair->setFacade(facade_);
    return keyPair.release();
}

CDataFile* CardDataLoader::createDataFile(const FileStorage::FileHandle& handle)
{
    auto file = std::make_unique<CDataFile>();
    file->setFacade(facade_);
    file->setFileHandle(handle);
    const QString name = QString::fromStdWString(handle.storage->GetFileName(handle));
    file->setName(name);
    file->setObjectTitle(name);
    emit file->objectTitleChanged();
    // Only the Starcos storage is asked for time and size; for another storage the item keeps its
    // initial values. The time comes as 14 digits, day, month and year before the clock time, so a
    // text ending in 093000 means 09:30:00. A text that does not fit gives an invalid QDateTime.
    if (auto* starcos = dynamic_cast<QelCertMgrc::Extensions::Starcos::FileStorage*>(handle.storage)) {
        file->setCreationTime(
            QDateTime::fromString(QString::fromStdString(starcos->GetCreationTime(handle)), QStringLiteral("ddMMyyyyHHmmss")));
        file->setLength(static_cast<int>(starcos->GetSize(handle)));
    }
    return file.release();
}

void CardDataLoader::loadDataFiles(FileStorage& storage, QList<QObject*>& list)
{
    for (const FileStorage::FileHandle& handle : storage.ListFiles(false)) {
        CDataFile* file = createDataFile(handle);
        // From here on the list answers for the file, so an exception on a later file does not
        // lose this one.
        list.append(file);
        toModel(file);
        file->setOwner(model_);
    }
}

void CardDataLoader::buildObjects()
{
    QelCertMgrc::Card* card = facade_ ? facade_->getCard() : nullptr;
    if (!card)
        return;
    if (QelCertMgrc::Reader* reader = card->GetReader())
        readerName_ = QString::fromStdWString(reader->GetSlotInfo().description);
    // The groups arrive as raw pointers that this function must delete. They are wrapped before
    // any further card access, so they are freed on an exception too, and they live until the end
    // because their objects and requests are read in the loop below.
    qelstd::QelVector<QelCertMgrc::KeyCertGroup*> groups = card->GetKeyCertGroups();
    std::vector<std::unique_ptr<QelCertMgrc::KeyCertGroup>> ownedGroups;
    for (QelCertMgrc::KeyCertGroup* group : groups)
        ownedGroups.emplace_back(group);
    if (auto* utils = extensionOf<QelCertMgrc::Extensions::Starcos::ContainerUtils>(card)) {
        try {
            utils->DeleteContainers();
        } catch (const qelstd::QelException&) {
            // The clean-up's outcome does not matter to the load.
        }
    }
    for (const auto& group : ownedGroups) {
        auto* container = new CContainer;
        toModel(container);
        // The container is listed before it is filled: if reading one of its objects throws,
        // releaseBuilt() still finds it together with the items added so far.
        containers_.append(container);
        container->setOwner(model_);
        container->setFacade(facade_);
        bool titled = false;
        // A certificate and its key carry the same identifier, which is how they are paired. Only
        // this container is searched. A null result passes through qobject_cast as null, so the
        // callers need no check of their own.
        auto sameId = [container](const QByteArray& id) -> CPKIObject* {
            for (CPKIObject* item : container->items())
                if (item->identifier() == id)
                    return item;
            return nullptr;
        };
        for (QelCertMgrc::Object* object : group->objects) {
            const auto objectClass = object->Class.GetValue();
            if (objectClass == QelCertMgrc::ObjectClass::Class::Certificate) {
                if (!isX509(*object))
                    continue;
                CertificateDisplayData record;
                record.facade = facade_;
                CPersonalCert* certificate = createPersonalCert(record, *object);
                // The group's order is not relied on: if the key came first the pair is linked
                // here, and if the certificate came first it is linked in the public key branch.
                // The one that comes second finds the other already in the container.
                if (auto* keyPair = qobject_cast<CKeyPair*>(sameId(certificate->identifier())))
                    linkKeyPair(keyPair, certificate);
                toModel(certificate);
                container->addPKIObject(certificate);
                certificate->setOwner(model_);
                // The first X.509 certificate in the group names the container, and later ones
                // leave the title alone.
                if (!titled) {
                    titled = true;
                    container->setTitleFrom(*certificate);
                }
            } else if (objectClass == QelCertMgrc::ObjectClass::Class::PublicKey) {
                const auto* key = dynamic_cast<const QelCertMgrc::KeyObject*>(object);
                // Keys other than RSA are skipped here, because createKeyPair() would throw for
                // them and end the whole load.
                if (!key || key->KeyType.GetValue() != QelCertMgrc::KeyType::Type::Rsa)
                    continue;
                CKeyPair* keyPair = createKeyPair(*object);
                if (auto* certificate = qobject_cast<CPersonalCert*>(sameId(keyPair->identifier())))
                    linkKeyPair(keyPair, certificate);
                toModel(keyPair);
                container->addPKIObject(keyPair);
                keyPair->setOwner(model_);
            }
        }
        for (const FileStorage::FileHandle& request : group->requests) {
            CDataFile* file = createDataFile(request);
            toModel(file);
            container->addPKIObject(file);
            file->setOwner(model_);
        }
    }
    for (QelCertMgrc::Object* object :
         certificatesOf(*card, QelCertMgrc::CertificateCategory::Category::OtherEntity)) {
        // Takes over the found object, so that it is freed on the continue as well as at the end
        // of the round.
        std::unique_ptr<QelCertMgrc::Object> owned(object);
        if (!isX509(*object))
            continue;
        CertificateDisplayData record;
        record.facade = facade_;
        CPersonalCert* partner = createPersonalCert(record, *object);
        toModel(partner);
        partnerCerts_.append(partner);
        partner->setOwner(model_);
        // Partner certificates are built by the same function as the holder's own; this flag is
        // what sets them apart.
        partner->setPartner(true);
    }
    for (QelCertMgrc::Object* object : certificatesOf(*card, QelCertMgrc::CertificateCategory::Category::Authority)) {
        std::unique_ptr<QelCertMgrc::Object> owned(object);
        if (!isX509(*object))
            continue;
        CertificateDisplayData record;
        record.facade = facade_;
        CAuthCert* authority = createAuthCert(record, *object);
        toModel(authority);
        authCerts_.append(authority);
        authority->setOwner(model_);
    }
    // The storage pointers are kept besides the files read from them, since load() passes them to
    // the model too. They are null when the card offers no such storage.
    plainStorage_ = dataStorage(card, false);
    if (plainStorage_)
        loadDataFiles(*plainStorage_, pkcsDataFiles_);
    secureStorage_ = dataStorage(card, true);
    if (secureStorage_)
        loadDataFiles(*secureStorage_, secureDataFiles_);
    cardInfoExtension_ = extensionOf<QelCertMgrc::Extensions::Starcos::CardInfo>(card);
}

std::array<int, 3> CardDataLoader::freeESignSlots(QelCertMgrc::Card* card)
{
    // The counts start at zero and each kind is asked separately, so a failure costs only its own
    // entry: with 2 and 1 free slots for kinds 0 and 2 and an error for kind 1, the result is {2,
    // 0, 1}.
    std::array<int, 3> counts{};
    auto* extension = card ? extensionOf<QelCertMgrc::Extensions::Starcos::CardInfo>(card) : nullptr;
    if (!extension)
        return counts;
    for (int kind = 0; kind < 3; ++kind) {
        try {
            counts[static_cast<size_t>(kind)] = static_cast<int>(extension->GetFreeEsignSlotCount(kind).first);
        } catch (const qelstd::QelException& e) {
            logMgrcException("freeESignSlots", e, 2);
        }
    }
    return counts;
}

FileStorage* CardDataLoader::dataStorage(QelCertMgrc::Card* card, bool secure)
{
    if (!card)
        return nullptr;
    // The secure storage has no substitute, so null is returned without it, while the plain one
    // falls back to the general PKCS storage.
    if (secure)
        return extensionOf<QelCertMgrc::Extensions::Starcos::SecureFileStorage>(card);
    FileStorage* plain = extensionOf<QelCertMgrc::Extensions::Starcos::FileStorage>(card);
    return plain ? plain : extensionOf<QelCertMgrc::Extensions::PKCSFileStorage>(card);
}

void CardDataLoader::load()
{
    // The queued calls may run when this loader no longer exists, so they capture this local
    // pointer and not the member through "this".
    CModel* model = model_;
    // Nothing stays selected, also when the load fails.
    QMetaObject::invokeMethod(model, [model] { model->setSelectedPKIObject(nullptr); }, Qt::QueuedConnection);
    // The result goes straight into the member, so the destructor releases it if a later step
    // throws.
    cardInfo_ = createCardInfo();
    toModel(cardInfo_);
    auditLog_ = new CAuditLog(facade_);
    toModel(auditLog_);
    buildObjects();

    // The hand-over runs on the model's thread, in one go; what it never
    // reaches (the program ends first) goes with the handed-over data.
    struct HandOver {
        QList<QObject*> authCerts, containers, partnerCerts, pkcsDataFiles, secureDataFiles;
        QString readerName;
        CCardInfo* cardInfo = nullptr;
        CAuditLog* auditLog = nullptr;
        QelCertMgrc::Extensions::Starcos::CardInfo* extension = nullptr;
        FileStorage* plainStorage = nullptr;
        FileStorage* secureStorage = nullptr;
        ~HandOver()
        {
            releaseBuilt(cardInfo, auditLog, {&authCerts, &containers, &partnerCerts, &pkcsDataFiles, &secureDataFiles});
        }
    };
    // The functor is copied on its way into Qt's event queue. Sharing the data makes its
    // destructor run once, when the last copy goes, and not once per copy on the same pointers.
    auto data = std::make_shared<HandOver>();
    // Swapping leaves the loader's members empty, so its destructor cannot release objects that
    // now belong to the hand-over.
    data->authCerts.swap(authCerts_);
    data->containers.swap(containers_);
    data->partnerCerts.swap(partnerCerts_);
    data->pkcsDataFiles.swap(pkcsDataFiles_);
    data->secureDataFiles.swap(secureDataFiles_);
    data->readerName = readerName_;
    std::swap(data->cardInfo, cardInfo_);
    std::swap(data->auditLog, auditLog_);
    data->extension = cardInfoExtension_;
    data->plainStorage = plainStorage_;
    data->secureStorage = secureStorage_;
    PKCS11Interface* facade = facade_;
    auto handOver = [model, facade, data] {
        model->setAuthCerts(data->authCerts);
        // Each list is cleared, and each pointer set to null, as soon as the model has taken it.
        // Otherwise the destructor of HandOver would release objects that the model is using.
        data->authCerts.clear();
        model->setContainers(data->containers);
        data->containers.clear();
        model->setPartnerCerts(data->partnerCerts);
        data->partnerCerts.clear();
        model->setPkcsInterface(facade);
        model->setPkcsDataFiles(data->pkcsDataFiles);
        data->pkcsDataFiles.clear();
        model->setSecureDataFiles(data->secureDataFiles);
        data->secureDataFiles.clear();
        model->setReaderName(data->readerName);
        model->setCardInfo(data->cardInfo);
        data->cardInfo = nullptr;
        model->setAuditLog(data->auditLog);
        data->auditLog = nullptr;
        model->setCardInfoExtension(data->extension);
        model->setDataStorages(data->plainStorage, data->secureStorage);
    };
    // On the model's own thread the call is made at once, before the queued clearing of the
    // selection. From another thread it is queued behind that clearing. If the model is destroyed
    // first, Qt drops the call, and the last reference to data releases the items.
    if (QThread::currentThread() == model->thread())
        handOver();
    else
        QMetaObject::invokeMethod(model, handOver, Qt::QueuedConnection);
}

void loadCardIntoModel(PKCS11Interface* facade, CModel* model)
{
    // The loader lives only for this call, though the model may receive the data after it has
    // returned.
    CardDataLoader loader(facade, model);
    loader.load();
}
