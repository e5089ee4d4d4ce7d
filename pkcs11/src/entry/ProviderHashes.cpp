// The hash factory and the PSS parameter check of the cryptographic members.
#include "entry/Pkcs11Provider.h"
#include "logging/Pkcs11Log.h"

namespace Tarnel {
namespace Pkcs11 {

namespace {

// One accepted combination of hash, mask function and salt, with the core hash kind that goes with
// it.
struct PssRow {
    CK_MECHANISM_TYPE hashAlg;
    CK_RSA_PKCS_MGF_TYPE mgf;
    // In bytes, equal to the digest size of the row's hash.
    CK_ULONG saltLength;
    uint32_t hashKind;
};

// MD5 has no row, so PSS with it is refused although C_DigestInit accepts it.
const PssRow kPssRows[] = {
    {CKM_SHA_1, CKG_MGF1_SHA1, 20, Core::Hash::Sha1},
    {CKM_SHA224, CKG_MGF1_SHA224, 28, Core::Hash::Sha224},
    {CKM_SHA256, CKG_MGF1_SHA256, 32, Core::Hash::Sha256},
    {CKM_SHA384, CKG_MGF1_SHA384, 48, Core::Hash::Sha384},
    {CKM_SHA512, CKG_MGF1_SHA512, 64, Core::Hash::Sha512},
};

} // namespace

// Null stands both for an unknown kind and for a constructor that threw. A caller that needs to
// tell them apart must check the kind first, as C_DigestInit does.
std::unique_ptr<Core::Hash> Pkcs11Provider::CreateHash(uint32_t kind)
{
    try {
        switch (kind) {
        case Core::Hash::Md4:
            return std::make_unique<Core::HashMd4>();
        case Core::Hash::Md5:
            return std::make_unique<Core::HashMd5>();
        case Core::Hash::Sha1:
            return std::make_unique<Core::HashSha1>();
        case Core::Hash::Sha224:
            return std::make_unique<Core::HashSha224>();
        case Core::Hash::Sha256:
            return std::make_unique<Core::HashSha256>();
        case Core::Hash::Sha384:
            return std::make_unique<Core::HashSha384>();
        case Core::Hash::Sha512:
            return std::make_unique<Core::HashSha512>();
        case Core::Hash::Ssl3:
            return std::make_unique<Core::HashSsl3>();
        default:
            return nullptr;
        }
    } catch (...) {
        return nullptr;
    }
}

// hashKind is reset first and set only on success, so after any refusal it holds kNoHash.
CK_RV Pkcs11Provider::CheckPssParams(const CK_MECHANISM& mechanism, uint32_t& hashKind)
{
    hashKind = kNoHash;
    // Pointer and size must be checked before the cast below, which reads the block as the PSS
    // structure.
    if (mechanism.pParameter == nullptr || mechanism.ulParameterLen != sizeof(CK_RSA_PKCS_PSS_PARAMS)) {
        LogPkcs11(1, "PSS parameter length is wrong");
        return CKR_MECHANISM_PARAM_INVALID;
    }
    const auto* params = static_cast<const CK_RSA_PKCS_PSS_PARAMS*>(mechanism.pParameter);
    for (const PssRow& row : kPssRows) {
        if (row.hashAlg != params->hashAlg)
            continue;
        // The first row with the hash decides. CKM_SHA256 with CKG_MGF1_SHA256 and a salt of 32
        // gives Sha256; the same with a salt of 20 is refused.
        if (params->mgf != row.mgf || params->sLen != row.saltLength) {
            LogPkcs11(1, "Mgf must be the same as hash and salt length must be the same as the digest size");
            return CKR_MECHANISM_PARAM_INVALID;
        }
        hashKind = row.hashKind;
        return CKR_OK;
    }
    // Reached only when no row names the hash.
    LogPkcs11(1, "Unsupported hash algorithm");
    return CKR_MECHANISM_PARAM_INVALID;
}

} // namespace Pkcs11
} // namespace Tarnel
