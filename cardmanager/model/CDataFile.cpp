/*
 * Presents one file stored on the card and passes its operations to the worker. Export, deletion
 * and the container request are signals that carry fileHandle_; the worker's answers come back to
 * slots that show a message or have the owner drop the item. The type of the storage in the handle
 * tells a certificate request, a protected file and an ordinary file apart.
 */
#include "model/CDataFile.h"

#include "model/PKIObjectOwner.h"
#include "workers/PKCSWorker.h"

#include "cardmanager/CommonDialog.h"
#include "certmgr/extensions/starcos/CertReqStorage.h"
#include "certmgr/extensions/starcos/SecureFileStorage.h"
#include "common/QelLog.h"

CDataFile::CDataFile(QObject* parent) : CPKIObject(parent)
{
    setObjectType(QStringLiteral("dataFile"));
    connect(this, &CDataFile::fileExportRequested, worker_, &PKCSWorker::exportDataFile);
    connect(this, &CDataFile::fileRemovalRequested, worker_, &PKCSWorker::deleteDataFile);
    connect(this, &CDataFile::GetContainerInfo, worker_,
            qOverload<QelCertMgrc::Extensions::FileStorage::FileHandle>(&PKCSWorker::GetContainerInfo));
    connect(worker_, &PKCSWorker::exportDataFileFinished, this, &CDataFile::fileExportFinished);
    connect(worker_, &PKCSWorker::deleteDataFileFinished, this, &CDataFile::fileRemovalFinished);
}

void CDataFile::requestContainerInfo()
{
    // Asks only once: a request under way, an answer already there or a failed one is not followed
    // by another.
    if (containerInfoState_ != NotRequested)
        return;
    emit GetContainerInfo(fileHandle_);
    containerInfoState_ = Requested;
}

void CDataFile::setName(const QString& name)
{
    // An unchanged name emits nothing, so bindings are not evaluated without need.
    if (name_ == name)
        return;
    name_ = name;
    emit nameChanged();
}

QString CDataFile::creationDate() const
{
    // A null time means that the creation time is not known.
    return creationTime_.isNull() ? tr("unavailable information") : localDateTimeText(creationTime_);
}

QString CDataFile::fileLength() const
{
    // Only -1 stands for an unknown length. An empty file reads "0 B", and sizes are not scaled:
    // 2048 gives "2048 B".
    return length_ == -1 ? tr("unavailable information") : QString::number(length_) + QStringLiteral(" B");
}

bool CDataFile::isProtected() const
{
    // A null storage makes the cast null too, so a file without storage is not protected;
    // isCertRequest works the same way.
    return dynamic_cast<QelCertMgrc::Extensions::Starcos::SecureFileStorage*>(fileHandle_.storage) != nullptr;
}

bool CDataFile::isCertRequest() const
{
    return dynamic_cast<QelCertMgrc::Extensions::Starcos::CertReqStorage*>(fileHandle_.storage) != nullptr;
}

void CDataFile::exportFile(QUrl location)
{
    // The scope object needs a name to live until the end of the function; as a temporary it would
    // end on this line.
    auto trace = QelLog::MakeFuncScope(__FILE__, __LINE__, "CDataFile::exportFile", 5);
    emit fileExportRequested(fileHandle_, location, isCertRequest());
}

void CDataFile::deleteFile()
{
    auto trace = QelLog::MakeFuncScope(__FILE__, __LINE__, "CDataFile::deleteFile", 5);
    emit fileRemovalRequested(fileHandle_, isCertRequest());
}

void CDataFile::fileExportFinished(QUrl location)
{
    const QString path = location.toLocalFile();
    // The same storage test that chose the flag sent with the request now chooses the text.
    // Certificate requests are tested first, then protected files, and the rest are ordinary
    // files.
    if (isCertRequest())
        showMessageBox(QStringLiteral("%1 \"%2\".").arg(tr("Certificate request succesfully exported to file"), path),
                       CommonDialog::Info, tr("Cert request export"));
    else if (isProtected())
        showMessageBox(
            QStringLiteral("%1 \"%2\".").arg(tr("Secured personal repository file has been saved as"), path),
            CommonDialog::Info, tr("Secured personal repository file export"));
    else
        showMessageBox(QStringLiteral("%1 \"%2\".").arg(tr("Personal repository file has been saved as"), path),
                       CommonDialog::Info, tr("Personal repository file export"));
}

void CDataFile::fileRemovalFinished()
{
    QelLog::LogDebug() << "fileRemovalFinished: Data file succesfully deleted.";
    // An item without an owner has no model to leave. The removal comes last, so nothing here uses
    // the item after it.
    if (owner_)
        owner_->removePKIObject(this);
}
