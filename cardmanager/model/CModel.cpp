/*
 * Keeps the card's contents as lists of items for the windows. Whole lists arrive through the set
 * methods; single items enter through addPKIObject after an import and leave through
 * removePKIObject after their deletion. These paths update the list, keep the selection off items
 * that go and emit the list's change signal, and dropped items are deleted with deleteLater.
 * Imports, slot counts and the PIN dialog run on the worker thread, and their results are taken
 * over in callbacks. The facade has to be set before the card is read.
 */
#include "model/CModel.h"

#include "model/CAuthCert.h"
#include "model/CDataFile.h"
#include "model/CardDataLoader.h"
#include "model/CertificateItemBuilders.h"
#include "model/CKeyCertPair.h"
#include "model/CKeyPair.h"
#include "model/CPersonalCert.h"
#include "model/ModelMetaTypes.h"
#include "model/WorkerThreadCall.h"
#include "workers/CertificateDisplayData.h"
#include "workers/PKCS11Interface.h"
#include "workers/PKCSWorker.h"
#include "workers/WorkerThread.h"

#include "cardmanager/CardManagerException.h"
#include "cardmanager/CardManagerLog.h"
#include "cardmanager/CommonDialog.h"
#include "cardmanager/Settings.h"
#include "certmgr/extensions/starcos/CardInfo.h"
#include "common/QelException.h"
#include "common/QelLog.h"
#include "certmgr/Object.h"
#include "core/CACertStorage.h"
#include "platform/SecureWipe.h"

#include <QDesktopServices>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>
#include <QHash>
#include <QQmlEngine>
#include <QSet>
#include <QThread>
#include <QTimer>
#include <QUrl>

#include <memory>
#include <mutex>

namespace {

// Used wherever the list of authority certificates changes, before the change signal, so that
// listeners find the store already reloaded. The store's mutex is held across the reload, which
// keeps out other threads that take it.
void clearCaStore()
{
    auto& store = Tarnel::Core::CACertStorage::Instance();
    std::lock_guard<std::recursive_mutex> lock(store.Mutex());
    store.Reload();
}

const char* text(bool value) { return value ? "true" : "false"; }

// Handle 0 is no card object: items without one are never the same.
bool sameCardObject(const CPKIObject* item, const CPKIObject* other)
{
    // Compares the card's object handles, not the pointers, so two items created separately for
    // one object count as the same. A missing handle on either side gives false.
    return item->handle() && other->handle() && item->handle()->GetHandle() != 0 &&
           item->handle()->GetHandle() == other->handle()->GetHandle();
}

bool holdsCardObject(const QList<QObject*>& list, const CPKIObject* item)
{
    for (QObject* object : list)
        if (auto* held = qobject_cast<CPKIObject*>(object); held && sameCardObject(held, item))
            return true;
    return false;
}

// The first item of that kind, containers in list order, that fits.
template <typename Item, typename Fits>
Item* firstInContainers(const QList<QObject*>& containers, Fits fits)
{
    // The cast is unchecked: the list passed in has to hold containers only.
    for (QObject* object : containers)
        for (CPKIObject* held : static_cast<CContainer*>(object)->items())
            if (auto* item = qobject_cast<Item*>(held); item && fits(*item))
                return item;
    return nullptr;
}

bool containersHoldCardObject(const QList<QObject*>& containers, const CPKIObject* item)
{
    return firstInContainers<CPKIObject>(containers, [item](const CPKIObject& held) { return sameCardObject(&held, item); });
}

} // namespace

CModel::CModel()
    : QObject(nullptr), clipboard_(new CClipboard(QGuiApplication::clipboard())), auditLog_(new CAuditLog),
      cardInfo_(new CCardInfo), emptyItem_(new CPKIObject), worker_(new PKCSWorker)
{
    // Comes before the connects, because the signals below carry the model's types to another
    // thread and Qt cannot queue a call whose argument types it does not know.
    registerModelMetaTypes();
    PKCSWorker::setCardDataLoading(&loadCardIntoModel);
    worker_->moveToThread(workerThread());
    connect(this, &CModel::pkcsInterfaceChanged, worker_, &Worker::setPKCS11Interface);
    connect(this,
            qOverload<EVP_PKEY*, CardMgrQelPKIParser::Certificate, CCertificate::CertType, bool>(
                &CModel::keyImportRequested),
            worker_, qOverload<EVP_PKEY*, CardMgrQelPKIParser::Certificate, int, bool>(&PKCSWorker::importKeyPair));
    connect(this, qOverload<RSA*>(&CModel::keyImportRequested), worker_,
            qOverload<RSA*>(&PKCSWorker::importKeyPair));
    connect(this, &CModel::certImportRequested, worker_, &PKCSWorker::importCert);
    connect(this, &CModel::dataFileImportRequested, worker_, &PKCSWorker::importDataFile);
    connect(worker_, &PKCSWorker::certImportFinished, this, &CModel::certImportFinished);
    connect(worker_, &PKCSWorker::keyPairImportFinished, this, &CModel::keyImportFinished);
    connect(worker_, &PKCSWorker::importDataFileFinished, this, &CModel::dataFileImportFinished);
    // setCardInfo connects only an object that replaces the present one, so the first card info is
    // connected here.
    connectCardInfo();
}

CModel::~CModel()
{
    // Done while the string still has its buffer; its destructor would free the memory without
    // overwriting it.
    wipeEnteredPin();
    delete auditLog_;
    delete cardInfo_;
    delete emptyItem_;
    // The items are read from their containers, so they have to go before the loop below deletes
    // the containers themselves.
    for (QObject* object : containers_)
        qDeleteAll(static_cast<CContainer*>(object)->items());
    for (QList<QObject*>* list : {&authCerts_, &containers_, &partnerCerts_, &pkcsDataFiles_, &secureDataFiles_})
        qDeleteAll(*list);
    delete clipboard_;
    // The worker ends with the worker thread.
}

void CModel::connectCardInfo()
{
    if (!cardInfo_)
        return;
    // A change in one of these lists can mean that space on the card was taken or freed, so each
    // of them starts the capacity check.
    for (auto signal : {&CModel::authCertsChanged, &CModel::partnerCertsChanged, &CModel::containersChanged,
                        &CModel::pkcsDataFilesChanged, &CModel::secureDataFilesChanged})
        connect(this, signal, cardInfo_, &CCardInfo::checkFreeCapacity);
}

void CModel::setPkcsInterface(PKCS11Interface* facade)
{
    facade_ = facade;
    emit pkcsInterfaceChanged(facade);
}

// The model owns the log it is given and deletes the previous one at once. The check for the same
// pointer keeps it from deleting the object it is about to keep.
void CModel::setAuditLog(CAuditLog* auditLog)
{
    QelLog::LogDebug() << "setAuditLog: start";
    if (auditLog == auditLog_)
        return;
    QelLog::LogDebug() << "setAuditLog: changing AuditLog instance";
    delete auditLog_;
    auditLog_ = auditLog;
    emit auditLogChanged();
}

void CModel::setCardInfo(CCardInfo* cardInfo)
{
    QelLog::LogDebug() << "setCardInfo: start";
    if (cardInfo == cardInfo_)
        return;
    QelLog::LogDebug() << "setCardInfo: changing CardInfo instance";
    // Later: a refresh's answer may be queued for it. The lists' changes no
    // longer reach it (its refreshes would read a card being dropped).
    if (cardInfo_) {
        disconnect(this, nullptr, cardInfo_, nullptr);
        cardInfo_->deleteLater();
    }
    cardInfo_ = cardInfo;
    connectCardInfo();
    // A card info without a number counts as no card, just as a null one does.
    const bool present = cardInfo_ && !cardInfo_->number().isEmpty();
    QelLog::LogDebug() << (present ? "setCardPresent: changing to true" : "setCardPresent: changing to false");
    // Updated before cardInfoChanged, so that a listener who reads cardPresent there gets the
    // value that fits the new info.
    setCardPresent(present);
    emit cardInfoChanged();
}

void CModel::setCardPresent(bool present)
{
    if (present == cardPresent_)
        return;
    cardPresent_ = present;
    QelLog::LogDebug() << "setCardPresent: emit cardPresentChanged()";
    emit cardPresentChanged();
}

void CModel::setSelectedPKIObject(CPKIObject* item)
{
    if (item == selected_)
        return;
    QelLog::LogDebug() << "setSelectedPKIObject: changing selectedPKIObject";
    selected_ = item;
    emit selectedPKIObjectChanged();
}

CContainer* CModel::selectedItemContainer() const
{
    if (!selected_)
        return nullptr;
    for (QObject* object : containers_) {
        auto* container = static_cast<CContainer*>(object);
        if (container->containsItem(selected_))
            return container;
    }
    return nullptr;
}

void CModel::setReaderName(const QString& name)
{
    if (name == readerName_)
        return;
    readerName_ = name;
    emit readerNameChanged();
}

// Clears the selection before the first item is scheduled for deletion, so no listener is left
// with a selected item that is about to go.
void CModel::releaseItems(const QList<QObject*>& items)
{
    bool selectionGone = false;
    for (QObject* item : items) {
        if (!selectionGone && selected_) {
            const auto* container = qobject_cast<CContainer*>(item);
            // The selection goes with the item itself and also with the container that holds it.
            selectionGone = item == selected_ || (container && container->containsItem(selected_));
        }
    }
    if (selectionGone)
        setSelectedPKIObject(nullptr);
    for (QObject* item : items)
        item->deleteLater();
}

// Returns whether the list was replaced, so that callers can leave out the signal when nothing
// changed. It emits no list signal itself, but it may clear the selection.
bool CModel::replaceList(QList<QObject*>& list, const QList<QObject*>& items, bool compare, const char* logLine)
{
    // Lists that share their data are equal without a look at the single pointers.
    if (compare && (list.isSharedWith(items) || list == items))
        return false;
    QelLog::LogDebug() << logLine;
    // A container's items leave with it, unless the new list keeps them.
    QSet<QObject*> kept(items.begin(), items.end());
    for (QObject* item : items)
        if (auto* container = qobject_cast<CContainer*>(item))
            for (CPKIObject* child : container->items())
                kept.insert(child);
    // Collects what is in neither the new list nor its containers. If container A with items 1 and
    // 2 gives way to container B with item 2, then A and 1 are released and 2 stays.
    QList<QObject*> gone;
    for (QObject* item : list) {
        if (kept.contains(item))
            continue;
        gone.append(item);
        if (auto* container = qobject_cast<CContainer*>(item))
            for (CPKIObject* child : container->items())
                if (!kept.contains(child))
                    gone.append(child);
    }
    // Replaced before the release below, because clearing the selection calls listeners, who
    // should then find the new contents.
    list = items;
    for (QObject* item : list)
        if (auto* pki = qobject_cast<CPKIObject*>(item))
            pki->setOwner(this);
    releaseItems(gone);
    return true;
}

void CModel::setAuthCerts(const QList<QObject*>& items)
{
    if (!replaceList(authCerts_, items, true, "setAuthCerts: changing AuthCerts instance"))
        return;
    clearCaStore();
    emit authCertsChanged();
}

void CModel::setContainers(const QList<QObject*>& items)
{
    if (replaceList(containers_, items, true, "setContainers: changing Containers instance"))
        emit containersChanged();
}

void CModel::setPartnerCerts(const QList<QObject*>& items)
{
    if (replaceList(partnerCerts_, items, true, "setPartnerCerts: changing PartnerCerts instance"))
        emit partnerCertsChanged();
}

// Not compared, unlike the certificate lists: even an empty list in place of an empty one is taken
// as new, and the signal goes out each time. The same holds for the secure files.
void CModel::setPkcsDataFiles(const QList<QObject*>& items)
{
    replaceList(pkcsDataFiles_, items, false, "setPkcsDataFiles: changing PkcsDataFiles instance");
    emit pkcsDataFilesChanged();
}

void CModel::setSecureDataFiles(const QList<QObject*>& items)
{
    replaceList(secureDataFiles_, items, false, "setSecureDataFiles: changing SecureDataFiles instance");
    emit secureDataFilesChanged();
}

// Builds a pair for each key whose purpose bit is set in purposes: 1 for signature, 2 for
// exchange, 4 for qualified signature keys. With nBits 0 any key size fits. The pairs start their
// lookups here, so certificates and validities may still change after the return.
ObjListWrapper* CModel::getPairs(int purposes, int nBits)
{
    // Without the service's address no pair asks it; the wizard's lists
    // (built one after another) say so once.
    const bool lookupAvailable = !Settings().value(QStringLiteral("Manager/GetCert4CardUrl")).toString().isEmpty();
    // The flag is set before the dialog opens and reset by a zero timer, which runs once control
    // is back in the event loop. Lists built in one go thus share one message, and a later action
    // gives it again.
    if (!lookupAvailable && !lookupMissingReported_) {
        lookupMissingReported_ = true;
        QTimer::singleShot(0, this, [this] { lookupMissingReported_ = false; });
        CommonDialog::instance()->displayException(
            CardManagerException(QCoreApplication::translate("CAWorker", "GetCert4CardUrl setting not set")));
    }
    // Handled like the flag above: pairs built before the next turn of the event loop share one
    // report. They hold it by shared pointer, so it outlives the reset here.
    if (!lookupReport_) {
        lookupReport_ = std::make_shared<LookupReport>();
        QTimer::singleShot(0, this, [this] { lookupReport_.reset(); });
    }
    QList<QObject*> pairs;
    for (QObject* object : containers_) {
        // Keys and certificates are collected first and paired afterwards, as a certificate may
        // come after its key in the container.
        QList<CKeyPair*> keyPairs;
        QHash<QByteArray, CPersonalCert*> byPublicKey;
        for (CPKIObject* item : static_cast<CContainer*>(object)->items()) {
            if (auto* keyPair = qobject_cast<CKeyPair*>(item)) {
                const int purpose = keyPair->purposeValue();
                // Purpose 2 tests the bit 1 << 2, that is 4. The range check comes first, because
                // a shift by a negative number is undefined.
                if (purpose >= 0 && purpose < 3 && (purposes & (1 << purpose)))
                    keyPairs.append(keyPair);
            } else if (auto* certificate = qobject_cast<CPersonalCert*>(item)) {
                // If two certificates of a container have the same public key, the later one
                // replaces the earlier.
                byPublicKey.insert(certificate->publicKey(), certificate);
            }
        }
        for (CKeyPair* keyPair : keyPairs) {
            if (nBits != 0 && keyPair->keySize() != nBits)
                continue;
            auto* pair = new CKeyCertPair;
            pairs.append(pair);
            pair->setFacade(facade_);
            pair->setKeyPair(keyPair);
            // A key without public key bytes gets no certificate from the card; otherwise it would
            // match a certificate whose public key is empty too.
            CPersonalCert* certificate =
                keyPair->publicKey().isEmpty() ? nullptr : byPublicKey.value(keyPair->publicKey());
            if (certificate)
                pair->setCertificate(certificate);
            pair->setLookupAvailable(lookupAvailable);
            pair->setLookupReport(lookupReport_);
            // Comes last, since it acts at once on all that was set above: it checks a certificate
            // from the card or asks for a missing one, and tells failures to the shared report.
            pair->GetCertOnline();
        }
    }
    auto* wrapper = new ObjListWrapper(pairs);
    // The windows that hold it let it go, not the script engine's collector.
    QQmlEngine::setObjectOwnership(wrapper, QQmlEngine::CppOwnership);
    return wrapper;
}

ObjListWrapper* CModel::getESignPairs() { return getPairs(0x7, 4); }

// 0x7 sets the bits of purposes 0, 1 and 2, so keys of all three kinds are taken.
ObjListWrapper* CModel::getKeyCertPairs(int nBits) { return getPairs(0x7, nBits); }

void CModel::setFreeESignSlots(const std::array<int, 3>& counts)
{
    if (counts == freeESignSlots_)
        return;
    freeESignSlots_ = counts;
    emit eSignKeyCountChanged();
}

// The storages are borrowed: the model never deletes them, and clearCardData only forgets the
// pointers.
void CModel::setDataStorages(QelCertMgrc::Extensions::FileStorage* plain, QelCertMgrc::Extensions::FileStorage* secure)
{
    plainStorage_ = plain;
    secureStorage_ = secure;
}

void CModel::setCardInfoExtension(QelCertMgrc::Extensions::Starcos::CardInfo* extension)
{
    // Makes slot reads that are still under way outdated; refreshFreeESignSlots compares this
    // number when the answer comes.
    ++cardGeneration_;
    cardInfoExtension_ = extension;
    freeESignSlotsAsked_ = false;
    setFreeESignSlots({});
}

// Gives the counts held at the moment, which are zeros until a read has answered;
// eSignKeyCountChanged then tells of different ones. The kind has to be 0, 1 or 2, as it is used
// as an index unchecked.
int CModel::freeESignSlots(int kind)
{
    if (!freeESignSlotsAsked_)
        refreshFreeESignSlots();
    return freeESignSlots_[static_cast<size_t>(kind)];
}

void CModel::refreshFreeESignSlots()
{
    // Copied into a local so that the worker thread does not read a member which this thread may
    // change.
    PKCS11Interface* facade = facade_;
    // Leaves without setting the asked flag, so the next question tries again once the facade and
    // the extension are there.
    if (!facade || !cardInfoExtension_)
        return;
    freeESignSlotsAsked_ = true;
    const unsigned generation = cardGeneration_;
    readOnWorkerThread<std::array<int, 3>>(
        this, [facade] { return CardDataLoader::freeESignSlots(facade->getCard()); },
        [this, generation](WorkerRead<std::array<int, 3>>& read) {
            // An answer for an earlier card is dropped: a read started at generation 3 no longer
            // counts when the model is at 4.
            if (generation == cardGeneration_)
                setFreeESignSlots(read.value);
        });
}

void CModel::clearCardData()
{
    // Cleared before anything else, so that windows let go of the item while its list is still
    // whole.
    if (selected_) {
        QelLog::LogDebug() << "setSelectedPKIObject: changing selectedPKIObject";
        selected_ = nullptr;
        emit selectedPKIObjectChanged();
    }
    // The extension and the storages belong to the card being dropped.
    setCardInfoExtension(nullptr);
    plainStorage_ = nullptr;
    secureStorage_ = nullptr;
    // Comes before the lists are emptied: setCardInfo cuts the card info off from their signals,
    // which would otherwise start its capacity check for each list.
    setCardInfo(nullptr);
    setContainers({});
    setAuthCerts({});
    setPartnerCerts({});
    setPkcsDataFiles({});
    setSecureDataFiles({});
}

// Has the other certificates, in the containers and among the partners, read their mark again,
// since setting it on one may have changed theirs. The one just marked is left out; with null all
// of them reread.
void CModel::winLogonCertificateSet(CPersonalCert* marked)
{
    auto reread = [marked](QObject* item) {
        auto* certificate = qobject_cast<CPersonalCert*>(item);
        if (certificate && certificate != marked)
            certificate->rereadWinLogonMark();
    };
    for (QObject* container : containers_)
        for (CPKIObject* item : static_cast<CContainer*>(container)->items())
            reread(item);
    for (QObject* partner : partnerCerts_)
        reread(partner);
}

// Takes an item out of its list, moves the selection on and schedules the deletion. If the item is
// in no list, each branch returns before anything is changed, so a repeated call while it waits
// for deletion has no effect.
void CModel::removePKIObject(CPKIObject* item)
{
    if (!item)
        return;
    const QString type = item->objectType();
    auto* dataFile = qobject_cast<CDataFile*>(item);
    auto* personal = qobject_cast<CPersonalCert*>(item);
    if (type == QLatin1String("container")) {
        if (!containers_.removeOne(item))
            return;
        if (selected_ == item || static_cast<CContainer*>(item)->containsItem(selected_))
            setSelectedPKIObject(nullptr);
        // The selection moves to the first item inside the first container, not to the container
        // itself. It becomes null if there is no container or the first one is empty.
        CPKIObject* first = nullptr;
        if (!containers_.isEmpty() && !static_cast<CContainer*>(containers_.first())->items().isEmpty())
            first = static_cast<CContainer*>(containers_.first())->items().first();
        setSelectedPKIObject(first);
        // The container's items leave with it.
        for (CPKIObject* child : static_cast<CContainer*>(item)->items())
            child->deleteLater();
        emit containersChanged();
    } else if (type == QLatin1String("authCert")) {
        if (!authCerts_.removeOne(item))
            return;
        setSelectedPKIObject(authCerts_.isEmpty() ? nullptr : static_cast<CPKIObject*>(authCerts_.first()));
        clearCaStore();
        emit authCertsChanged();
    } else if (personal && personal->isPartner()) {
        if (!partnerCerts_.removeOne(item))
            return;
        setSelectedPKIObject(partnerCerts_.isEmpty() ? nullptr : static_cast<CPKIObject*>(partnerCerts_.first()));
        emit partnerCertsChanged();
    } else if (dataFile && !dataFile->isCertRequest()) {
        QList<QObject*>& list = dataFile->isProtected() ? secureDataFiles_ : pkcsDataFiles_;
        if (!list.removeOne(item))
            return;
        setSelectedPKIObject(nullptr);
        emit(dataFile->isProtected() ? secureDataFilesChanged() : pkcsDataFilesChanged());
    } else {
        // Items of the other kinds, certificate-request files among them, are looked for in the
        // containers. Without a holder the item is left untouched.
        CContainer* holder = nullptr;
        for (QObject* object : containers_) {
            if (static_cast<CContainer*>(object)->containsItem(item)) {
                holder = static_cast<CContainer*>(object);
                break;
            }
        }
        if (!holder)
            return;
        auto* keyPair = qobject_cast<CKeyPair*>(item);
        // Deleting such a key changes the number of free slots. The signal goes out at once; the
        // refresh emits it again only if the counts read from the card differ.
        if (keyPair && keyPair->isQualifiedSignatureKey()) {
            emit eSignKeyCountChanged();
            refreshFreeESignSlots();
        }
        holder->removeItem(item, true);
        // An empty container is not kept: it leaves the list together with its last item.
        if (holder->items().isEmpty()) {
            containers_.removeOne(holder);
            CPKIObject* first = nullptr;
            if (!containers_.isEmpty() && !static_cast<CContainer*>(containers_.first())->items().isEmpty())
                first = static_cast<CContainer*>(containers_.first())->items().first();
            setSelectedPKIObject(first);
            emit containersChanged();
            holder->deleteLater();
        }
    }
    // Needed for a container that still has other items: the branch above changes the selection
    // only when the container becomes empty.
    if (selected_ == item)
        setSelectedPKIObject(nullptr);
    item->deleteLater();
}

// The container is not in the list yet; the caller appends it and emits the change.
CContainer* CModel::newContainer()
{
    auto* container = new CContainer;
    container->setOwner(this);
    container->setFacade(facade_);
    return container;
}

// Finds the container of a key that stands alone, as after the import of a key without
// certificate. As soon as a second item is in it, the container no longer fits.
CContainer* CModel::keyContainerOf(const QByteArray& keyId) const
{
    for (QObject* object : containers_) {
        auto* container = static_cast<CContainer*>(object);
        const QList<CPKIObject*>& items = container->items();
        if (items.size() == 1 && qobject_cast<CKeyPair*>(items.first()) && items.first()->identifier() == keyId)
            return container;
    }
    return nullptr;
}

// Tries three places in turn: a container whose first certificate has the same duoraId and which
// lacks this certificate type, then the container of the lone key with this identifier, and last a
// new container. If a container holds type 0, a certificate of type 1 with the same duoraId joins
// it, while another of type 0 does not.
void CModel::addPersonalCert(CPersonalCert* certificate)
{
    CContainer* pairContainer = nullptr;
    const QString pairId = certificate->duoraId();
    if (!pairId.isEmpty()) {
        for (QObject* object : containers_) {
            auto* container = static_cast<CContainer*>(object);
            const QList<CPKIObject*>& items = container->items();
            // Only the first item is asked for its duoraId, so a container that begins with
            // another kind of item is passed over.
            auto* first = items.isEmpty() ? nullptr : qobject_cast<CPersonalCert*>(items.first());
            if (!first || first->duoraId() != pairId)
                continue;
            bool typeTaken = false;
            for (CPKIObject* item : items) {
                auto* held = qobject_cast<CPersonalCert*>(item);
                typeTaken = typeTaken || (held && held->certTypeValue() == certificate->certTypeValue());
            }
            if (!typeTaken) {
                pairContainer = container;
                break;
            }
        }
    }
    // Looked up before the certificate is added: afterwards its container would hold two items and
    // not be found any more.
    CContainer* keyContainer = keyContainerOf(certificate->identifier());
    auto* keyPair = keyContainer ? static_cast<CKeyPair*>(keyContainer->items().first()) : nullptr;
    // The key takes over the certificate's type, which its title shows.
    if (keyPair)
        keyPair->setCertType(certificate->certTypeValue());
    if (pairContainer) {
        pairContainer->addPKIObject(certificate);
        // The lone key moves over to the certificate's new container. Only its old container is
        // deleted; the key item itself lives on.
        if (keyContainer) {
            pairContainer->addPKIObject(keyPair);
            keyContainer->removeItem(keyPair, false);
            containers_.removeOne(keyContainer);
            emit containersChanged();
            keyContainer->deleteLater();
        } else {
            emit containersChanged();
        }
        return;
    }
    CContainer* container = keyContainer;
    if (!container) {
        container = newContainer();
        containers_.append(container);
    }
    container->addPKIObject(certificate);
    // Only a container that gets its first certificate here takes its title from it; a container
    // found by duoraId keeps the one it has.
    container->setTitleFrom(*certificate);
    emit containersChanged();
}

// Takes over the item: it ends up in one of the lists or, as a duplicate, is deleted later.
// Callers therefore hand in released pointers and must not use them afterwards.
void CModel::addPKIObject(CPKIObject* item)
{
    if (!item)
        return;
    item->setOwner(this);
    const QString type = item->objectType();
    auto* personal = qobject_cast<CPersonalCert*>(item);
    auto* keyPair = qobject_cast<CKeyPair*>(item);
    // An object that is already in the lists gets no second item, and the selection then stays
    // where it was. Data files are not compared.
    const bool duplicate = (personal && personal->isPartner()) ? holdsCardObject(partnerCerts_, item)
                           : type == QLatin1String("authCert") ? holdsCardObject(authCerts_, item)
                           : (personal || keyPair)             ? containersHoldCardObject(containers_, item)
                                                               : false;
    if (duplicate) {
        item->deleteLater();
        return;
    }
    if (personal && personal->isPartner()) {
        partnerCerts_.append(item);
        emit partnerCertsChanged();
    } else if (type == QLatin1String("authCert")) {
        authCerts_.append(item);
        clearCaStore();
        emit authCertsChanged();
    } else if (personal) {
        addPersonalCert(personal);
    } else if (keyPair) {
        if (keyPair->isQualifiedSignatureKey()) {
            emit eSignKeyCountChanged();
            refreshFreeESignSlots();
        }
        CContainer* found = nullptr;
        for (QObject* object : containers_) {
            auto* container = static_cast<CContainer*>(object);
            // A container fits if something other than a key pair has the key's identifier, as a
            // certificate that came first does, and no key pair in it has that identifier yet.
            // Otherwise the key gets a container of its own.
            bool other = false;
            bool key = false;
            for (CPKIObject* held : container->items()) {
                if (held->identifier() != keyPair->identifier())
                    continue;
                (qobject_cast<CKeyPair*>(held) ? key : other) = true;
            }
            if (other && !key) {
                found = container;
                break;
            }
        }
        if (!found) {
            found = newContainer();
            containers_.append(found);
        }
        found->addPKIObject(keyPair);
        emit containersChanged();
    } else if (auto* dataFile = qobject_cast<CDataFile*>(item); dataFile && dataFile->isProtected()) {
        secureDataFiles_.append(item);
        emit secureDataFilesChanged();
    } else {
        pkcsDataFiles_.append(item);
        emit pkcsDataFilesChanged();
    }
    // Comes after the list's signal, so that the windows already know the item when it is
    // selected.
    setSelectedPKIObject(item);
}

void CModel::certImportFinished(QelCertMgrc::X509Certificate* pkcsCert, int certCategory)
{
    // Owned before the first return, so the certificate is freed on each way out. The copy in the
    // lambda keeps it alive until the worker thread has read it.
    std::shared_ptr<QelCertMgrc::X509Certificate> owned(pkcsCert);
    if (!pkcsCert)
        return;
    // The items read the card as a load does: on the worker thread.
    PKCS11Interface* facade = facade_;
    // Taken here, on the model's thread, as the lambda hands the finished item over to it.
    QThread* target = thread();
    readOnWorkerThread<std::unique_ptr<CPKIObject>>(
        this,
        [owned, certCategory, facade, target] {
            CertificateDisplayData record;
            record.facade = facade;
            std::unique_ptr<CPKIObject> item;
            // Any category other than these two goes to createAuthCert.
            if (certCategory == PersonalCert || certCategory == PartnerCert) {
                std::unique_ptr<CPersonalCert> certificate(createPersonalCert(record, *owned));
                certificate->setPartner(certCategory == PartnerCert);
                item = std::move(certificate);
            } else {
                item.reset(createAuthCert(record, *owned));
            }
            // Qt lets an object be moved away only by the thread it lives on, so this has to
            // happen here on the worker thread, not in the callback.
            item->moveToThread(target);
            return item;
        },
        [this](WorkerRead<std::unique_ptr<CPKIObject>>& read) {
            // What get or addPKIObject throws is reported here and does not leave the callback.
            try {
                addPKIObject(read.get().release());
                QelLog::LogDebug() << "certImportFinished: Import successful.";
            } catch (...) {
                CCertificate::reportCurrentException("certImportFinished");
            }
        });
}

void CModel::keyImportFinished(QelCertMgrc::RSAPublicKey* pubKey, QelCertMgrc::X509Certificate* pkcsCert,
                               int certType)
{
    std::shared_ptr<QelCertMgrc::RSAPublicKey> ownedKey(pubKey);
    std::shared_ptr<QelCertMgrc::X509Certificate> ownedCert(pkcsCert);
    // Brings both results over in one piece; whatever the callback does not release is deleted
    // with it.
    struct Items {
        std::unique_ptr<CPersonalCert> certificate;
        std::unique_ptr<CKeyPair> keyPair;
        // The certificate shows even when its key's item fails.
        std::exception_ptr keyFailure;
    };
    PKCS11Interface* facade = facade_;
    QThread* target = thread();
    readOnWorkerThread<std::shared_ptr<Items>>(
        this,
        [ownedKey, ownedCert, facade, target] {
            auto items = std::make_shared<Items>();
            if (ownedCert) {
                CertificateDisplayData record;
                record.facade = facade;
                items->certificate.reset(createPersonalCert(record, *ownedCert));
                items->certificate->moveToThread(target);
            }
            if (ownedKey) {
                // The failure is kept instead of ending the read, and the callback throws it again
                // once the certificate is in the model.
                try {
                    CardDataLoader loader(facade, nullptr);
                    items->keyPair.reset(loader.createKeyPair(*ownedKey));
                    items->keyPair->moveToThread(target);
                } catch (...) {
                    items->keyFailure = std::current_exception();
                }
            }
            return items;
        },
        [this, certType](WorkerRead<std::shared_ptr<Items>>& read) {
            try {
                Items& items = *read.get();
                int type = certType;
                // The certificate's own type wins over the one passed in, which counts only for a
                // key that comes without certificate.
                if (items.certificate) {
                    type = items.certificate->certTypeValue();
                    addPKIObject(items.certificate.release());
                }
                if (items.keyFailure)
                    std::rethrow_exception(items.keyFailure);
                if (items.keyPair) {
                    items.keyPair->setCertType(type);
                    // The key follows its certificate: addPKIObject then finds the container with
                    // the same identifier and puts the key there instead of opening a new one. The
                    // key also ends up as the selected item.
                    addPKIObject(items.keyPair.release());
                }
            } catch (...) {
                CCertificate::reportCurrentException("keyImportFinished");
            }
        });
}

void CModel::dataFileImportFinished(QelCertMgrc::Extensions::FileStorage::FileHandle handle)
{
    PKCS11Interface* facade = facade_;
    QThread* target = thread();
    readOnWorkerThread<std::unique_ptr<CDataFile>>(
        this,
        [facade, handle, target] {
            CardDataLoader loader(facade, nullptr);
            std::unique_ptr<CDataFile> file(loader.createDataFile(handle));
            // As with the imported certificates, the file is moved by the thread that created it,
            // before the model sees it.
            file->moveToThread(target);
            return file;
        },
        [this](WorkerRead<std::unique_ptr<CDataFile>>& read) {
            try {
                addPKIObject(read.get().release());
                QelLog::LogDebug() << "dataFileImportFinished: success";
            } catch (const qelstd::QelException& e) {
                logMgrcException("dataFileImportFinished", e, 2);
                showException(e);
            } catch (...) {
                CCertificate::reportCurrentException("dataFileImportFinished");
            }
        });
}

CAuthCert* CModel::findAuthCertByKeyId(const QByteArray& keyId) const
{
    for (QObject* object : authCerts_)
        if (auto* certificate = qobject_cast<CAuthCert*>(object); certificate && certificate->subjectKeyId() == keyId)
            return certificate;
    return nullptr;
}

// Searches the containers only, so a partner certificate is never found here.
CPersonalCert* CModel::findPersonalCertByKeyId(const QByteArray& keyId) const
{
    return firstInContainers<CPersonalCert>(containers_,
                                            [&keyId](const CPersonalCert& item) { return item.subjectKeyId() == keyId; });
}

// An empty modulus would match a key pair whose modulus was never set, so callers should pass a
// real one.
CKeyPair* CModel::findKeyPairByModulus(const QByteArray& modulus) const
{
    return firstInContainers<CKeyPair>(containers_, [&modulus](const CKeyPair& item) { return item.modulus() == modulus; });
}

// The positions are the interface: the caller, like the log below, picks the 13 values by index,
// so a new one belongs at the end.
QVariantList CModel::getSettings()
{
    const Settings settings;
    const int keyboardType = settings.getKeyboardType();
    // The one stored keyboard type becomes two flags: 0 gives false and false, 1 gives true and
    // false, 2 gives true and true.
    QVariantList values{keyboardType == 1 || keyboardType == 2,
                        keyboardType == 2,
                        settings.getKeyboardSize() == 2,
                        settings.getPinCacheValidity(),
                        settings.getPinCacheValidityEsign(),
                        settings.getRememberPinCheckedByDefault(),
                        settings.getRememberEsignPinCheckedByDefault(),
                        settings.getConfirmCacheUse(),
                        settings.getConfirmEsignCacheUse(),
                        settings.isLogEnabled(),
                        settings.getLogFile(),
                        settings.isUpdateEditable(),
                        settings.isUpdateEnabled()};
    QelLog::LogInfo() << "getSettings: loaded settings: virtualKeyboard: " << text(values[0].toBool())
                      << ", randomizedVirtualKeyboard: " << text(values[1].toBool())
                      << ", bigVirtualKeyboard:" << text(values[2].toBool())
                      << ", normalPinCacheValidityPeriod: " << values[3].toInt()
                      << ",  esignPinCacheValidityPeriod: " << values[4].toInt()
                      << ",  rememberNormalPinCheckedByDefault: " << text(values[5].toBool())
                      << ", rememberEsignPinCheckedByDefault: " << text(values[6].toBool())
                      << ",  confirmNormalPinCacheUse: " << text(values[7].toBool())
                      << ",  confirmEsignPinCacheUse: " << text(values[8].toBool())
                      << ", logEnabled: " << text(values[9].toBool())
                      << ", log file path: " << values[10].toString().toStdString()
                      << ", update editable: " << text(values[11].toBool())
                      << ", update enabled: " << text(values[12].toBool());
    return values;
}

void CModel::saveSettings(bool virtualKeyboard, bool randomizedVirtualKeyboard, bool bigKeyboardSize,
                          int normalPinCacheValidityPeriod, int esignPinCacheValidityPeriod,
                          bool rememberNormalPinDefaultChecked, bool rememberEsignPinDefaultChecked,
                          bool confirmNormalPinCacheUse, bool confirmEsignPinCacheUse, bool logEnabled,
                          QString filepath, bool updateEnabled)
{
    QelLog::LogInfo() << "saveSettings: new settings: virtualKeyboard: " << text(virtualKeyboard)
                      << ", randomizedVirtualKeyboard: " << text(randomizedVirtualKeyboard)
                      << ", bigVirtualKeyboard:" << text(bigKeyboardSize)
                      << ", normalPinCacheValidityPeriod: " << normalPinCacheValidityPeriod
                      << ", esignPinCacheValidityPeriod: " << esignPinCacheValidityPeriod
                      << ", rememberNormalPinDefaultChecked: " << text(rememberNormalPinDefaultChecked)
                      << ", rememberEsignPinDefaultChecked: " << text(rememberEsignPinDefaultChecked)
                      << ", confirmNormalPinCacheUse: " << text(confirmNormalPinCacheUse)
                      << ", confirmEsignPinCacheUse: " << text(confirmEsignPinCacheUse)
                      << ",logEnabled: " << (logEnabled ? 1 : 0) << ", log file path: " << filepath.toStdString()
                      << ", , update enabled: " << (updateEnabled ? 1 : 0);
    Settings settings;
    // Folds the two flags back into one number. Randomized without the virtual keyboard is stored
    // as 0, so it reads back as false for both.
    settings.setKeyboardType(!virtualKeyboard ? 0 : randomizedVirtualKeyboard ? 2 : 1);
    settings.setKeyboardSize(bigKeyboardSize ? 2 : 1);
    settings.setPinCacheValidity(normalPinCacheValidityPeriod);
    settings.setPinCacheValidityEsign(esignPinCacheValidityPeriod);
    settings.setRememberPinCheckedByDefault(rememberNormalPinDefaultChecked);
    settings.setRememberEsignPinCheckedByDefault(rememberEsignPinDefaultChecked);
    settings.setConfirmCacheUse(confirmNormalPinCacheUse);
    settings.setConfirmEsignCacheUse(confirmEsignPinCacheUse);
    settings.setLogEnabled(logEnabled);
    settings.setLogFile(filepath);
    // Where the update setting is not editable, the value passed in is ignored and the stored one
    // stays.
    if (settings.isUpdateEditable())
        settings.setUpdateEnabled(updateEnabled);
}

// Changes the keyboard size alone, with the same 2 and 1 as saveSettings, and leaves the other
// settings as they are.
void CModel::saveBigVirtualKeyboardSettings(bool bigVirtualKeyboard)
{
    Settings().setKeyboardSize(bigVirtualKeyboard ? 2 : 1);
}

void CModel::showLogFile(QString filepath)
{
    // False for a missing path and for a folder too, so neither is handed to the desktop.
    if (!QFileInfo(filepath).isFile()) {
        showMessageBox(tr("Cannot find log file."), CommonDialog::Warning, tr("Warning"));
        return;
    }
    if (!QDesktopServices::openUrl(QUrl::fromLocalFile(filepath)))
        showMessageBox(tr("Log file opening failed."), CommonDialog::Warning, tr("Warning"));
}

void CModel::openLogDir(QString filepath)
{
    // Only the folder has to exist, so this works before a log is written: logs/a.log gives the
    // absolute path of logs, with a relative path taken from the working directory.
    const QString folder = QFileInfo(filepath).absolutePath();
    if (!QDir(folder).exists()) {
        showMessageBox(tr("Folder not found."), CommonDialog::Warning, tr("Warning"));
        return;
    }
    if (!QDesktopServices::openUrl(QUrl::fromLocalFile(folder)))
        showMessageBox(tr("Folder opening failed."), CommonDialog::Warning, tr("Warning"));
}

void CModel::deleteLogFile(QString filepath)
{
    // Asked first, because QFile::remove returns false for a missing file as well as for one it
    // cannot delete, and the user is told which it was.
    if (!QFileInfo(filepath).isFile()) {
        showMessageBox(tr("Cannot find log file."), CommonDialog::Warning, tr("Warning"));
        return;
    }
    if (QFile::remove(filepath))
        showMessageBox(tr("Delete log file success."), CommonDialog::Info, tr("Info"));
    else
        showMessageBox(tr("Delete log file failed."), CommonDialog::Close,
                       QCoreApplication::translate("CommonDialog", "Error"));
}

// Asks for the PIN and ends in pinTestFinished, also without a facade, with a PIN pad or when the
// read brings no value. Listeners then look at the stored answer.
void CModel::displayPINDialog()
{
    // Comes first, so that an earlier PIN does not remain when this dialog is cancelled or fails.
    wipeEnteredPin();
    if (!facade_) {
        emit pinTestFinished();
        return;
    }
    // With a PIN pad the model gets no PIN, so pinEntered_ stays false although the signal is
    // emitted.
    if (pinPad_) {
        // The notice stays until the user closes it.
        facade_->pinPadDialog().Show(0, 1);
        emit pinTestFinished();
        return;
    }
    // The answer travels wiped: the PIN is copied into the model only.
    struct Answer {
        bool entered = false;
        std::wstring pin;
        // Runs when the last holder lets the answer go, so the characters are overwritten even if
        // the callback never takes them.
        ~Answer() { qelwin::SecureWipe(pin); }
    };
    PINDialogWrapper* dialog = &facade_->pinDialog();
    readOnWorkerThread<std::shared_ptr<Answer>>(
        this,
        [dialog] {
            // Passed on by shared pointer, so the PIN stays in one place while the answer changes
            // threads.
            auto answer = std::make_shared<Answer>();
            try {
                answer->entered = dialog->Show(0, 1);
                if (answer->entered)
                    answer->pin = dialog->GetPIN();
            } catch (const qelstd::QelException& e) {
                logMgrcException("displayPINDialog", e, 2);
            }
            // Stands after the try block, so the dialog's own answers are wiped after a logged
            // QelException too.
            dialog->wipeAnswers();
            return answer;
        },
        [this](WorkerRead<std::shared_ptr<Answer>>& read) {
            if (read.value) {
                pinEntered_ = read.value->entered;
                // Swapped instead of copied: the model gets the buffer itself, and its old,
                // already emptied string goes away with the answer.
                enteredPin_.swap(read.value->pin);
            }
            emit pinTestFinished();
        });
}

void CModel::wipeEnteredPin()
{
    // Has to come before clear, which only sets the length to 0 and leaves the characters in the
    // buffer.
    qelwin::SecureWipe(enteredPin_);
    enteredPin_.clear();
    pinEntered_ = false;
}
