#include "model/ObjListWrapper.h"

ObjListWrapper::ObjListWrapper(const QList<QObject*>& pairs, QObject* parent) : QObject(parent), pairs_(pairs) {}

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
