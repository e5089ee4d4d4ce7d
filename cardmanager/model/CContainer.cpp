/*
 * Keeps the items of one key container and deletes them as one, in steps held in deletion_.
 * deleteContainer has the worker find out whether the card supports containers. If so,
 * gatherContainers asks the items for their containers and ChildGotContainerInfo sends the
 * requests once all have answered; if not, requestObjectByObject sends the card objects.
 * containerRemovalFinished counts the answers and has the owner drop the container after the last
 * success. Each step checks deletion_, so a signal that comes at another time is ignored.
 */
#include "model/CContainer.h"

#include "model/CCertificate.h"
#include "model/CDataFile.h"
#include "model/PKIObjectOwner.h"
#include "model/WorkerThreadCall.h"
#include "workers/PKCS11Interface.h"
#include "workers/PKCSWorker.h"

#include "certmgr/extensions/starcos/ContainerUtils.h"

#include <QLocale>

#include <map>
#include <vector>

namespace {

// Guards the static_cast to CDataFile below, so this type text must be kept for items of that
// class.
bool isDataFile(const CPKIObject* item) { return item->objectType() == QLatin1String("dataFile"); }

} // namespace

CContainer::CContainer(QObject* parent) : CPKIObject(parent)
{
    setObjectType(QStringLiteral("container"));
    connect(this, &CContainer::containersRemovalRequested, worker_, &PKCSWorker::deleteContainers);
    connect(this, &CContainer::containerRemovalRequested, worker_,
            qOverload<QelCertMgrc::Extensions::FileStorage::FileHandle>(&PKCSWorker::deleteContainer));
    connect(this, &CContainer::objectsRemovalRequested, worker_, &PKCSWorker::deleteObjects);
    connect(worker_, &PKCSWorker::deleteContainerFinished, this, &CContainer::containerRemovalFinished);
    connect(worker_, &PKCSWorker::deleteObjectsFinished, this, &CContainer::containerRemovalFinished);
}

QString CContainer::objectTitle() const { return title_.isEmpty() ? tr("new_key_pair") : title_; }

void CContainer::requestContainerInfo()
{
    // An empty container stays NotRequested, so it can be asked again once it has an item.
    if (containerInfoState_ != NotRequested || items_.isEmpty())
        return;
    CPKIObject* first = items_.first();
    takeContainerInfo(*first);
    // Connected before the request, so that the first item's answer cannot be missed.
    connect(first, &CPKIObject::containerInfoChanged, this,
            qOverload<QString, QDateTime>(&CPKIObject::getContainerInfoFinished));
    first->requestContainerInfo();
    containerInfoState_ = Requested;
    // The first item may know its container already: no answer follows.
    if (first->containerInfoState() == Loaded)
        getContainerInfoFinished(first->rawContainerName(), first->containerTime());
}

QList<QObject*> CContainer::pkiObjects() const
{
    QList<QObject*> objects;
    for (CPKIObject* item : items_)
        objects.append(item);
    return objects;
}

bool CContainer::getContainsCert() const
{
    // The cast also accepts classes derived from CCertificate.
    for (CPKIObject* item : items_)
        if (qobject_cast<CCertificate*>(item))
            return true;
    return false;
}

void CContainer::addPKIObject(CPKIObject* item)
{
    int index = 0;
    // A new item goes right behind the leading personal certificates, ahead of the other items:
    // adding X to [personalCert, dataFile] gives [personalCert, X, dataFile].
    while (index < items_.size() && items_[index]->objectType() == QLatin1String("personalCert"))
        ++index;
    items_.insert(index, item);
    emit contentsChanged();
}

void CContainer::setTitleFrom(const CCertificate& certificate)
{
    setObjectTitle(QStringLiteral("%1, %2").arg(
        certificate.subjectCN(),
        QLocale::system().toString(certificate.validFrom().toLocalTime().date(), QLocale::ShortFormat)));
    emit objectTitleChanged();
}

bool CContainer::removeItem(CPKIObject* item, bool select)
{
    const bool found = items_.removeOne(item);
    // The selection moves before contentsChanged is emitted, so receivers of that signal find the
    // new selection set. The item itself is only taken out of the list, not deleted.
    if (select && owner_)
        owner_->setSelectedPKIObject(items_.isEmpty() ? nullptr : items_.first());
    emit contentsChanged();
    return found;
}

QList<CPKIObject*> CContainer::cardItems() const
{
    QList<CPKIObject*> found;
    // A data file counts even without a handle, since its container is deleted through its file
    // handle.
    for (CPKIObject* item : items_)
        if (isDataFile(item) || item->handle())
            found.append(item);
    return found;
}

void CContainer::requestObjectByObject()
{
    QList<QelCertMgrc::Object*> handles;
    for (CPKIObject* item : items_)
        if (item->handle())
            handles.append(item->handle());
    // Set before the signal, because containerRemovalFinished ignores answers in any other state.
    // All objects go in one request, hence one answer.
    deletion_ = Deletion::Requested;
    pendingAnswers_ = 1;
    emit objectsRemovalRequested(handles, tr("Deleting Container"));
}

void CContainer::deleteContainer()
{
    if (deletion_ != Deletion::None)
        return;
    // Whether the card deletes whole containers is the worker's to find out
    // (the card's extensions are made and used there, one call at a time).
    deletion_ = Deletion::Checking;
    // Copied to a local so that the worker's lambda does not reach into this item.
    PKCS11Interface* facade = facade_;
    readOnWorkerThread<bool>(
        this,
        [facade] {
            using QelCertMgrc::Extensions::Starcos::ContainerUtils;
            QelCertMgrc::Card* card = facade ? facade->getCard() : nullptr;
            try {
                // A missing card, a missing extension and a library exception all count as "no",
                // which leads to deletion object by object.
                return card && card->GetOrCreateExtension<ContainerUtils>() != nullptr;
            } catch (const qelstd::QelException&) {
                return false;
            }
        },
        [this](WorkerRead<bool>& read) {
            if (deletion_ != Deletion::Checking)
                return;
            if (read.failure || !read.value)
                requestObjectByObject();
            else
                gatherContainers();
        });
}

void CContainer::gatherContainers()
{
    deletion_ = Deletion::Gathering;
    // Every item of this deletion, also one added since an earlier one: its
    // answer is what the deletion waits for.
    for (CPKIObject* item : cardItems()) {
        // A deletion tried again after a failure passes here again; the unique connection keeps
        // the slot from running twice for one answer.
        connect(item, qOverload<>(&CPKIObject::getContainerInfoFinished), this, &CContainer::ChildGotContainerInfo,
                Qt::UniqueConnection);
        item->requestContainerInfo();
    }
    // Called once directly, because no signal may follow when the items know their containers
    // already or when there are none.
    ChildGotContainerInfo();
}

// Starts from scratch on each answer and sends nothing until no item is still waiting. For data
// file in A, certificate in A and data file in B, the certificate stands for A: one request goes
// out for B and one with the certificate's handle, so two answers are awaited.
void CContainer::ChildGotContainerInfo()
{
    if (deletion_ != Deletion::Gathering)
        return;
    const QList<CPKIObject*> items = cardItems();
    // Keeps the order of the items, which the map, sorted by name, would lose.
    std::vector<QString> order;
    std::map<QString, CPKIObject*> byName;
    for (CPKIObject* item : items) {
        if (item->containerInfoState() == Requested)
            return;
        if (item->containerInfoState() == Failed) {
            // Without the container of every item the grouping would be incomplete, so the whole
            // deletion changes to single objects.
            requestObjectByObject();
            return;
        }
        const QString name = item->containerName();
        auto found = byName.find(name);
        if (found == byName.end()) {
            byName.emplace(name, item);
            order.push_back(name);
        } else if (isDataFile(found->second)) {
            // An item with a card object replaces a data file as the one standing for the
            // container, so its handle can join the common list instead of needing a request of
            // its own.
            found->second = item;
        }
    }
    QList<QelCertMgrc::Object*> handles;
    deletion_ = Deletion::Requested;
    pendingAnswers_ = 0;
    for (const QString& name : order) {
        CPKIObject* item = byName[name];
        if (isDataFile(item)) {
            ++pendingAnswers_;
            emit containerRemovalRequested(static_cast<CDataFile*>(item)->fileHandle());
        } else {
            handles.append(item->handle());
        }
    }
    if (!handles.isEmpty()) {
        ++pendingAnswers_;
        emit containersRemovalRequested(handles);
    }
    // Nothing was sent, so no answer will come to reset the state; without this the container
    // could not be deleted later.
    if (pendingAnswers_ == 0)
        deletion_ = Deletion::None;
}

void CContainer::containerRemovalFinished(OperationResult::Result result)
{
    if (deletion_ != Deletion::Requested)
        return;
    if (result == OperationResult::Success) {
        // With two requests sent, the first success leaves 1 and waits, and the second reaches 0
        // and removes the container. Any other result ends the deletion at once and keeps the
        // container in the model.
        if (--pendingAnswers_ > 0)
            return;
        deletion_ = Deletion::None;
        if (owner_)
            owner_->removePKIObject(this);
        return;
    }
    // A failed deletion may be asked again.
    deletion_ = Deletion::None;
    pendingAnswers_ = 0;
}
