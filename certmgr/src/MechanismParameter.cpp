#include "certmgr/MechanismParameter.h"

#include <cstdlib>
#include <new>

namespace QelCertMgrc {

void MechanismParameterRsaPss::GetRawParameter(void** block, CK_ULONG* length) const
{
    auto* params = static_cast<CK_RSA_PKCS_PSS_PARAMS*>(std::malloc(sizeof(CK_RSA_PKCS_PSS_PARAMS)));
    if (!params)
        throw std::bad_alloc();
    params->hashAlg = hash_;
    params->mgf = mgf_;
    params->sLen = saltLength_;
    *block = params;
    *length = sizeof(CK_RSA_PKCS_PSS_PARAMS);
}

} // namespace QelCertMgrc
