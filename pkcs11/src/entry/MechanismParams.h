// Checks shared by the RSA operations: the OAEP parameters the module takes
// and the key sizes it works with.
#pragma once

#include <p11-kit/pkcs11.h>

#include <cstddef>

namespace Tarnel {
namespace Pkcs11 {

// OAEP with SHA-256, MGF1 over SHA-256 and no label; anything else is
// logged and refused. The parameters must be present and whole.
bool OaepSha256Params(const CK_MECHANISM& mechanism);

// The padding of an RSA encryption or decryption: CKM_RSA_PKCS (PKCS #1
// v1.5) or CKM_RSA_PKCS_OAEP with the parameters above, whose violation
// answers `oaepRefusal`; any other mechanism is logged and refused.
CK_RV RsaCipherMechanism(const CK_MECHANISM& mechanism, CK_RV oaepRefusal, bool& oaep);

// RSA keys of 1024, 2048 and 4096 bits.
bool RsaKeySizeAllowed(size_t modulusBytes);

} // namespace Pkcs11
} // namespace Tarnel
