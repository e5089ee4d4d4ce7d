/*
 * Holds what the card's items have in common and fetches the container name and creation time
 * through a worker that lives on another thread. A getter starts the request by emitting a signal,
 * the worker answers with one of two signals, and the matching slot stores the outcome and
 * announces it. containerInfoState_ records how far this has gone and keeps a second request from
 * going out.
 */
#include "model/CPKIObject.h"

#include "workers/PKCSWorker.h"
#include "workers/WorkerThread.h"

#include "certmgr/Object.h"

#include <QLocale>

QString localDateTimeText(const QDateTime& time)
{
    const QLocale locale = QLocale::system();
    return QStringLiteral("%1 %2").arg(locale.toString(time.date(), QLocale::ShortFormat),
                                       locale.toString(time.time(), QLocale::LongFormat));
}

CPKIObject::CPKIObject(QObject* parent) : QObject(parent), worker_(new PKCSWorker)
{
    // The worker gets no parent, because Qt refuses to move an object that has one. After the
    // move, signals between item and worker are queued across the threads: requests run on the
    // worker's, answers on the item's.
    worker_->moveToThread(workerThread());
    connect(this, &CPKIObject::pkcsInterfaceChanged, worker_, &Worker::setPKCS11Interface);
    connect(this, &CPKIObject::GetContainerInfo, worker_,
            qOverload<QelCertMgrc::Object*>(&PKCSWorker::GetContainerInfo));
    connect(worker_, &PKCSWorker::GetContainerInfoFinished, this,
            qOverload<QString, QDateTime>(&CPKIObject::getContainerInfoFinished));
    connect(worker_, &PKCSWorker::GetContainerInfoFailed, this, &CPKIObject::getContainerInfoFailed);
}

CPKIObject::~CPKIObject()
{
    // A request queued to the worker may still name the card object: the
    // worker is gone before the object only when no request is pending.
    if (worker_)
        worker_->deleteLater();
    delete handle_;
}

QString CPKIObject::objectTitle() const { return title_; }

void CPKIObject::setHandle(QelCertMgrc::Object* handle)
{
    // Setting the same pointer again must not delete the object that is to be kept.
    if (handle_ == handle)
        return;
    delete handle_;
    handle_ = handle;
}

void CPKIObject::setFacade(PKCS11Interface* facade)
{
    facade_ = facade;
    emit pkcsInterfaceChanged(facade);
}

void CPKIObject::requestContainerInfo()
{
    // A failed fetch is not repeated either, since Failed is also different from NotRequested.
    if (containerInfoState_ != NotRequested)
        return;
    if (handle_)
        emit GetContainerInfo(handle_);
    containerInfoState_ = Requested;
}

QString CPKIObject::containerName()
{
    requestContainerInfo();
    return containerName_.isEmpty() ? tr("information is not available") : containerName_;
}

QString CPKIObject::containerCreationTime()
{
    requestContainerInfo();
    return containerTimeText_.isEmpty() ? tr("information is not available") : containerTimeText_;
}

void CPKIObject::getContainerInfoFinished(QString name, QDateTime creationTime)
{
    // The fields are filled before the signals go out, because QML reads the properties again on
    // containerInfoChanged().
    containerName_ = name;
    containerTime_ = creationTime;
    containerTimeText_ = localDateTimeText(creationTime);
    containerInfoState_ = Loaded;
    emit containerInfoChanged(name, creationTime);
    // This is the signal without arguments, not this slot; it is emitted after a failure too, so a
    // listener learns that the request is over.
    emit getContainerInfoFinished();
}

void CPKIObject::getContainerInfoFailed()
{
    containerInfoState_ = Failed;
    emit getContainerInfoFinished();
}

void CPKIObject::takeContainerInfo(const CPKIObject& from)
{
    // containerInfoState_ is not copied, so the state of this item's own request stays as it was.
    containerName_ = from.containerName_;
    containerTime_ = from.containerTime_;
    containerTimeText_ = from.containerTimeText_;
}
