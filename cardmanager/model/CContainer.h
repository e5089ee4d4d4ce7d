// A key container of the card: the items stored under it (owned by the
// model) and their deletion as one.
#pragma once

#include "model/CPKIObject.h"

#include "cardmanager/QmlTypes.h"

#include <QList>

class CCertificate;

class CContainer : public CPKIObject {
    Q_OBJECT
    Q_PROPERTY(QList<QObject*> pkiObjects READ pkiObjects NOTIFY contentsChanged)
    Q_PROPERTY(bool containsCert READ getContainsCert NOTIFY contentsChanged)

public:
    explicit CContainer(QObject* parent = nullptr);

    QString objectTitle() const override;
    void requestContainerInfo() override;

    QList<QObject*> pkiObjects() const;
    const QList<CPKIObject*>& items() const { return items_; }
    Q_INVOKABLE bool getContainsCert() const;
    // After the leading personal certificates.
    void addPKIObject(CPKIObject* item);
    // With `select` the first remaining item (or none) becomes the owner's
    // selection. False when the item is not here.
    bool removeItem(CPKIObject* item, bool select);
    bool containsItem(const CPKIObject* item) const { return items_.contains(const_cast<CPKIObject*>(item)); }
    // "<common name>, <valid-from date in the system's short format>".
    void setTitleFrom(const CCertificate& certificate);

    // Asks for the deletion once: the key containers of the items, or on a
    // card without containers every item's card object. Nothing more until
    // the worker answers.
    Q_INVOKABLE void deleteContainer();

signals:
    void contentsChanged();
    void containersRemovalRequested(QList<QelCertMgrc::Object*> handles);
    void containerRemovalRequested(QelCertMgrc::Extensions::FileStorage::FileHandle handle);
    void objectsRemovalRequested(QList<QelCertMgrc::Object*> objList, QString message);

public slots:
    void containerRemovalFinished(OperationResult::Result result);
    void ChildGotContainerInfo();

private:
    // Checking: the worker finds out whether the card deletes containers.
    enum class Deletion { None, Checking, Gathering, Requested };

    // The items that stand for a card object: a data file, or an item with
    // its card object.
    QList<CPKIObject*> cardItems() const;
    void requestObjectByObject();
    // Asks every item for its container, then deletes the containers.
    void gatherContainers();

    QList<CPKIObject*> items_;
    Deletion deletion_ = Deletion::None;
    // Answers still to come for the requests sent.
    int pendingAnswers_ = 0;
};
