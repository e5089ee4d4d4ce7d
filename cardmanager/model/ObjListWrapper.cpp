#include "model/ObjListWrapper.h"

#include "model/CKeyCertPair.h"

ObjListWrapper::ObjListWrapper(const QList<QObject*>& pairs, QObject* parent) : QObject(parent), pairs_(pairs) {}

ObjListWrapper::~ObjListWrapper()
{
    for (QObject* object : pairs_) {
        // A pair whose deletion is under way goes once its answer has been
        // told (the wizard waits for it).
        auto* pair = qobject_cast<CKeyCertPair*>(object);
        if (pair && pair->removalPending())
            connect(pair, &CKeyCertPair::removalFinished, pair, &QObject::deleteLater);
        else
            object->deleteLater();
    }
}

void ObjListWrapper::setPairs(const QList<QObject*>& pairs)
{
    for (QObject* pair : pairs_)
        if (!pairs.contains(pair))
            pair->deleteLater();
    pairs_ = pairs;
}

void ObjListWrapper::markToDel()
{
    if (owners_ < 2) {
        deleteLater();
        return;
    }
    --owners_;
}
