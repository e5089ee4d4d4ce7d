// A list of key-certificate pairs handed to QML, which lets it go when the
// last window holding it closes. It owns its pairs: they go with it (later:
// a window's scripts may still be handling their last signals).
#pragma once

#include <QList>
#include <QObject>

class ObjListWrapper : public QObject {
    Q_OBJECT
    Q_PROPERTY(QList<QObject*> pairs READ pairs WRITE setPairs NOTIFY listChanged)

public:
    explicit ObjListWrapper(const QList<QObject*>& pairs = {}, QObject* parent = nullptr);
    ~ObjListWrapper() override;

    QList<QObject*> pairs() const { return pairs_; }
    // Items of the current list that are not in the new one go (later).
    void setPairs(const QList<QObject*>& pairs);
    int ownerCount() const { return owners_; }

    Q_INVOKABLE void addOwner() { ++owners_; }
    // The last owner's call deletes the wrapper (later).
    Q_INVOKABLE void markToDel();

signals:
    void listChanged();

private:
    QList<QObject*> pairs_;
    int owners_ = 0;
};
