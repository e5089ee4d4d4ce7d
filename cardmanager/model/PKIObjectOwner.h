// What an item needs of the model that keeps it: dropping it when its card
// object is gone, the selection, and the other certificates told when one
// has become the card's Windows-logon certificate.
#pragma once

class CPKIObject;
class CPersonalCert;

class PKIObjectOwner {
public:
    virtual void removePKIObject(CPKIObject* item) = 0;
    virtual void setSelectedPKIObject(CPKIObject* item) = 0;
    // The card holds one Windows-logon mark: the others' marks as read
    // before are stale.
    virtual void winLogonCertificateSet(CPersonalCert* marked) { static_cast<void>(marked); }

protected:
    ~PKIObjectOwner() = default;
};
