// What an item needs of the model that keeps it: dropping it when its card
// object is gone, and the selection.
#pragma once

class CPKIObject;

class PKIObjectOwner {
public:
    virtual void removePKIObject(CPKIObject* item) = 0;
    virtual void setSelectedPKIObject(CPKIObject* item) = 0;

protected:
    ~PKIObjectOwner() = default;
};
