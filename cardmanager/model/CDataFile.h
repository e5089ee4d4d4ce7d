// A file of one of the card's file storages: the personal repository, the
// protected repository or the certificate-request storage.
#pragma once

#include "model/CPKIObject.h"

#include <QUrl>

// Holds what the model shows of one stored file. The export and removal signals carry the file's
// handle and the certificate-request flag by value, so a receiver can do the work without reading
// the item. The two finished slots take the answers back.
class CDataFile : public CPKIObject {
    Q_OBJECT
    Q_PROPERTY(QString name READ name NOTIFY nameChanged)
    Q_PROPERTY(QString creationDate READ creationDate CONSTANT)
    Q_PROPERTY(QString fileLength READ fileLength CONSTANT)
    Q_PROPERTY(bool isProtected READ isProtected CONSTANT)
    Q_PROPERTY(bool isCertRequest READ isCertRequest CONSTANT)

public:
    explicit CDataFile(QObject* parent = nullptr);

    void requestContainerInfo() override;

    QString name() const { return name_; }
    void setName(const QString& name);
    QString creationDate() const;
    QString fileLength() const;
    bool isProtected() const;
    bool isCertRequest() const;
    // The date and the length are CONSTANT properties without a change signal, so this setter and
    // setLength have to run before the item is shown: a binding that has read them is not told of
    // a later value.
    void setCreationTime(const QDateTime& time) { creationTime_ = time; }
    // -1: not known.
    void setLength(int length) { length_ = length; }
    QelCertMgrc::Extensions::FileStorage::FileHandle fileHandle() const { return fileHandle_; }
    void setFileHandle(const QelCertMgrc::Extensions::FileStorage::FileHandle& handle) { fileHandle_ = handle; }

    Q_INVOKABLE void exportFile(QUrl location);
    Q_INVOKABLE void deleteFile();

signals:
    void nameChanged();
    void fileExportRequested(QelCertMgrc::Extensions::FileStorage::FileHandle handle, QUrl location,
                             bool isCertRequest);
    void fileRemovalRequested(QelCertMgrc::Extensions::FileStorage::FileHandle handle, bool isCertRequest);
    void GetContainerInfo(QelCertMgrc::Extensions::FileStorage::FileHandle handle);

public slots:
    void fileExportFinished(QUrl location);
    void fileRemovalFinished();

private:
    QString name_;
    QDateTime creationTime_;
    // Starts as not known, so an item whose length was never set can be told from an empty file of
    // 0 bytes.
    int length_ = -1;
    QelCertMgrc::Extensions::FileStorage::FileHandle fileHandle_;
};
