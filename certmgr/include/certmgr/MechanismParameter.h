// The parameter block that a PKCS#11 mechanism carries in its CK_MECHANISM.
#pragma once

#include <cstddef>

#include "certmgr/Pkcs11.h"

namespace QelCertMgrc {

class MechanismParameter {
public:
    virtual ~MechanismParameter() = default;
    // A block allocated with malloc (the caller frees it) and its length.
    virtual void GetRawParameter(void** block, CK_ULONG* length) const = 0;
};

// CK_RSA_PKCS_PSS_PARAMS: hash mechanism, MGF and salt length, laid out as
// the native structure (three CK_ULONGs).
class MechanismParameterRsaPss : public MechanismParameter {
public:
    MechanismParameterRsaPss() = default;
    MechanismParameterRsaPss(CK_MECHANISM_TYPE hash, CK_RSA_PKCS_MGF_TYPE mgf, CK_ULONG saltLength)
        : hash_(hash), mgf_(mgf), saltLength_(saltLength)
    {
    }
    void GetRawParameter(void** block, CK_ULONG* length) const override;

    void SetHash(CK_MECHANISM_TYPE hash) { hash_ = hash; }
    void SetMgf(CK_RSA_PKCS_MGF_TYPE mgf) { mgf_ = mgf; }
    void SetSaltLength(CK_ULONG saltLength) { saltLength_ = saltLength; }

    CK_MECHANISM_TYPE GetHash() const { return hash_; }
    CK_RSA_PKCS_MGF_TYPE GetMgf() const { return mgf_; }
    CK_ULONG GetSaltLength() const { return saltLength_; }

private:
    CK_MECHANISM_TYPE hash_ = 0;
    CK_RSA_PKCS_MGF_TYPE mgf_ = 0;
    CK_ULONG saltLength_ = 0;
};

} // namespace QelCertMgrc
