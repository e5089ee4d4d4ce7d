/*
 * Decides which RSA paddings, OAEP parameters and key sizes the module takes. RsaCipherMechanism
 * sorts the mechanism and hands OAEP on to OaepSha256Params, while the key size is a separate
 * check on the modulus length.
 */
#include "entry/MechanismParams.h"

#include "logging/Pkcs11Log.h"

namespace Tarnel {
namespace Pkcs11 {

bool OaepSha256Params(const CK_MECHANISM& mechanism)
{
    // Presence and length come first because the cast below reads the whole structure.
    if (mechanism.pParameter == nullptr || mechanism.ulParameterLen < sizeof(CK_RSA_PKCS_OAEP_PARAMS))
        return false;
    const auto* params = static_cast<const CK_RSA_PKCS_OAEP_PARAMS*>(mechanism.pParameter);
    if (params->hashAlg != CKM_SHA256 || params->mgf != CKG_MGF1_SHA256) {
        LogPkcs11(1, "    RSA_OAEP: nepodporovany hash algorithmus 0x%X nebo MGF 0x%X",
                  static_cast<unsigned>(params->hashAlg), static_cast<unsigned>(params->mgf));
        return false;
    }
    if (params->pSourceData != nullptr || params->ulSourceDataLen != 0) {
        LogPkcs11(1, "    RSA_OAEP: Label neni podporovan");
        return false;
    }
    return true;
}

CK_RV RsaCipherMechanism(const CK_MECHANISM& mechanism, CK_RV oaepRefusal, bool& oaep)
{
    // Set before any check, so the caller's flag is defined even when the mechanism is refused.
    oaep = mechanism.mechanism == CKM_RSA_PKCS_OAEP;
    if (oaep)
        return OaepSha256Params(mechanism) ? CKR_OK : oaepRefusal;
    if (mechanism.mechanism == CKM_RSA_PKCS)
        return CKR_OK;
    LogPkcs11(1, "    nepodporovany mechanismus: 0x%X", static_cast<unsigned>(mechanism.mechanism));
    return CKR_MECHANISM_INVALID;
}

bool RsaKeySizeAllowed(size_t modulusBytes)
{
    // Bytes, not bits: 2048 / 8 = 256. A 3072-bit key (384) is refused.
    return modulusBytes == 128 || modulusBytes == 256 || modulusBytes == 512;
}

} // namespace Pkcs11
} // namespace Tarnel
