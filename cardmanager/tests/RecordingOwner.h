// An item owner for tests: records what the items ask of the model.
#pragma once

#include "model/PKIObjectOwner.h"

#include <QList>

class CPKIObject;

class RecordingOwner : public PKIObjectOwner {
public:
    void removePKIObject(CPKIObject* item) override { removed.append(item); }
    void setSelectedPKIObject(CPKIObject* item) override { selected.append(item); }
    QList<CPKIObject*> removed;
    QList<CPKIObject*> selected;
};
