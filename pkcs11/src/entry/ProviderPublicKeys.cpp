// Verification and encryption with the token's RSA public keys, computed in
// the module (the card is not asked). Like every operation they belong to
// the token's session group.
#include <cstring>
#include <memory>

#include "common/CoreResult.h"
#include "core/ReaderCardPair.h"
#include "core/RsaPublicKey.h"
#include "entry/MechanismParams.h"
#include "entry/Pkcs11Provider.h"
#include "lists/LockableEntry.h"
#include "logging/Pkcs11Log.h"
#include "objects/AttributeBlock.h"

namespace Tarnel {
namespace Pkcs11 {

namespace {

struct VerifyRow {
    CK_MECHANISM_TYPE mechanism;
    uint32_t hashKind; // kNoHash: the PSS parameters name it
    bool pss;
};

const VerifyRow kVerifyRows[] = {
    {CKM_RSA_PKCS, Core::Hash::Ssl3, false},
    {CKM_MD5_RSA_PKCS, Core::Hash::Md5, false},
    {CKM_SHA1_RSA_PKCS, Core::Hash::Sha1, false},
    {CKM_SHA224_RSA_PKCS, Core::Hash::Sha224, false},
    {CKM_SHA256_RSA_PKCS, Core::Hash::Sha256, false},
    {CKM_SHA384_RSA_PKCS, Core::Hash::Sha384, false},
    {CKM_SHA512_RSA_PKCS, Core::Hash::Sha512, false},
    {CKM_RSA_PKCS_PSS, Pkcs11Provider::kNoHash, true},
    {CKM_SHA1_RSA_PKCS_PSS, Core::Hash::Sha1, true},
    {CKM_SHA224_RSA_PKCS_PSS, Core::Hash::Sha224, true},
    {CKM_SHA256_RSA_PKCS_PSS, Core::Hash::Sha256, true},
    {CKM_SHA384_RSA_PKCS_PSS, Core::Hash::Sha384, true},
    {CKM_SHA512_RSA_PKCS_PSS, Core::Hash::Sha512, true},
};

// The RSA public key of a verification or an encryption: known, of its
// kind and use, of an allowed size.
CK_RV CheckPublicKey(const Core::CoreObject* object, bool forVerifying)
{
    if (object == nullptr)
        return CKR_KEY_HANDLE_INVALID;
    const auto* key = dynamic_cast<const Core::RsaPublicKey*>(object);
    if (key == nullptr)
        return CKR_KEY_TYPE_INCONSISTENT;
    const Core::AttributeBlock block = Core::AttributeBlock::Of(*key);
    if (!(forVerifying ? block.verify : block.encrypt))
        return CKR_KEY_FUNCTION_NOT_PERMITTED;
    if (!RsaKeySizeAllowed(key->GetModulusLength()))
        return CKR_KEY_SIZE_RANGE;
    return CKR_OK;
}

// The core key of an RSA public-key object; none when it cannot be built.
std::unique_ptr<Core::RsaPublicKey> CoreKeyOf(const Core::CoreObject* object)
{
    const auto* key = dynamic_cast<const Core::RsaPublicKey*>(object);
    if (key == nullptr)
        return nullptr;
    auto coreKey = std::make_unique<Core::RsaPublicKey>();
    if (coreKey->SetKey(key->GetModulus(), key->GetModulusLength(), key->GetExponent(), key->GetExponentLength()) !=
        Core::OK)
        return nullptr;
    return coreKey;
}

} // namespace

CK_RV Pkcs11Provider::C_VerifyInit(CK_SESSION_HANDLE hSession, CK_MECHANISM_PTR pMechanism, CK_OBJECT_HANDLE hKey)
{
    static const char* const member = "C_VerifyInit";
    CK_RV rv = CKR_OK;
    LockedSessionAndGroup locked = EnterKeyOperationInit(member, hSession, pMechanism, hKey, rv);
    if (rv != CKR_OK)
        return Result(member, rv);
    SessionGroup& group = *locked.group;

    VerifyRow row = kVerifyRows[0];
    bool known = false;
    for (const VerifyRow& candidate : kVerifyRows) {
        if (candidate.mechanism == pMechanism->mechanism) {
            row = candidate;
            known = true;
            break;
        }
    }
    if (!known)
        LogPkcs11(1, "    nepodporovany mechanismus: 0x%X, nahrazuji HashTypeSsl3",
                  static_cast<unsigned>(pMechanism->mechanism));
    if (row.pss) {
        if (pMechanism->ulParameterLen != sizeof(CK_RSA_PKCS_PSS_PARAMS)) {
            LogPkcs11(1, "Spatna velikost mechParam: %d", static_cast<int>(pMechanism->ulParameterLen));
            return Result(member, CKR_MECHANISM_PARAM_INVALID);
        }
        uint32_t kind = kNoHash;
        rv = CheckPssParams(*pMechanism, kind);
        if (rv != CKR_OK)
            return Result(member, rv);
        if (row.hashKind != kNoHash && row.hashKind != kind)
            return Result(member, CKR_MECHANISM_PARAM_INVALID);
        row.hashKind = kind;
    }
    std::unique_ptr<Core::Hash> hash = CreateHash(row.hashKind);
    if (!hash)
        return Result(member, CKR_HOST_MEMORY);
    rv = CheckPublicKey(group.Objects().FindObject(hKey), true);
    if (rv != CKR_OK)
        return Result(member, rv);
    SessionGroup::PublicKeyOperation& verification = group.Verification();
    SessionGroup::Begin(verification, hKey);
    verification.hash = std::move(hash);
    verification.pssOrOaep = row.pss;
    return Result(member, CKR_OK);
}

CK_RV Pkcs11Provider::C_Verify(CK_SESSION_HANDLE hSession, CK_BYTE_PTR pData, CK_ULONG ulDataLen,
                               CK_BYTE_PTR pSignature, CK_ULONG ulSignatureLen)
{
    static const char* const member = "C_Verify";
    LogPkcs11(3, "Pkcs11Provider::C_Verify(0x%X, %p, %d, %p, %d)", static_cast<unsigned>(hSession),
              static_cast<void*>(pData), static_cast<int>(ulDataLen), static_cast<void*>(pSignature),
              static_cast<int>(ulSignatureLen));
    CK_RV rv = CKR_OK;
    LockedSessionAndGroup locked =
        EnterSessionCall(hSession, hSession == 0 || pData == nullptr || pSignature == nullptr, rv);
    if (rv != CKR_OK)
        return Result(member, rv);
    SessionGroup& group = *locked.group;
    SessionGroup::PublicKeyOperation& verification = group.Verification();
    // Every answer from here on ends the verification.
    if (!verification.active) {
        SessionGroup::End(verification);
        return Result(member, CKR_OPERATION_NOT_INITIALIZED);
    }
    rv = CKR_OK;
    Core::Hash* hash = verification.hash.get();
    const bool raw = hash != nullptr && hash->GetAlgorithm() == Core::Hash::Ssl3;
    EntryLock<Core::ReaderCardPair> pair(LockPairOf(group));
    const Core::CoreObject* key = group.Objects().FindObject(verification.key);
    std::unique_ptr<Core::RsaPublicKey> coreKey = CoreKeyOf(key);
    if (hash == nullptr)
        rv = CKR_FUNCTION_FAILED;
    else if ((!raw && ulDataLen != hash->GetLength()) || ulDataLen > 0xFFFF)
        rv = CKR_DATA_LEN_RANGE;
    else if (!pair || !coreKey)
        rv = CKR_FUNCTION_FAILED;
    else if (ulSignatureLen != coreKey->GetModulusLength())
        rv = CKR_SIGNATURE_LEN_RANGE;
    if (rv == CKR_OK) {
        int result;
        try {
            if (raw) {
                result = coreKey->VerifyRaw(pData, static_cast<uint32_t>(ulDataLen), pSignature,
                                            static_cast<uint32_t>(ulSignatureLen));
            } else {
                hash->SetValue(pData);
                result = coreKey->Verify(hash, pSignature, static_cast<uint32_t>(ulSignatureLen),
                                         verification.pssOrOaep ? Core::PaddingPssOrOaep : Core::PaddingPkcs1);
            }
        } catch (...) {
            result = Core::ERR_OPERATION_FAILED;
        }
        if (result != Core::OK)
            rv = CKR_SIGNATURE_INVALID;
    }
    SessionGroup::End(verification);
    return Result(member, rv);
}

CK_RV Pkcs11Provider::C_EncryptInit(CK_SESSION_HANDLE hSession, CK_MECHANISM_PTR pMechanism, CK_OBJECT_HANDLE hKey)
{
    static const char* const member = "C_EncryptInit";
    CK_RV rv = CKR_OK;
    LockedSessionAndGroup locked = EnterKeyOperationInit(member, hSession, pMechanism, hKey, rv);
    if (rv != CKR_OK)
        return Result(member, rv);
    // The OAEP parameters must come whole.
    bool oaep = false;
    rv = pMechanism->mechanism == CKM_RSA_PKCS_OAEP && pMechanism->ulParameterLen != sizeof(CK_RSA_PKCS_OAEP_PARAMS)
             ? CKR_MECHANISM_PARAM_INVALID
             : RsaCipherMechanism(*pMechanism, CKR_MECHANISM_PARAM_INVALID, oaep);
    if (rv != CKR_OK)
        return Result(member, rv);
    rv = CheckPublicKey(locked.group->Objects().FindObject(hKey), false);
    if (rv != CKR_OK)
        return Result(member, rv);
    SessionGroup::PublicKeyOperation& encryption = locked.group->Encryption();
    SessionGroup::Begin(encryption, hKey);
    encryption.pssOrOaep = oaep;
    return Result(member, CKR_OK);
}

CK_RV Pkcs11Provider::C_Encrypt(CK_SESSION_HANDLE hSession, CK_BYTE_PTR pData, CK_ULONG ulDataLen,
                                CK_BYTE_PTR pEncryptedData, CK_ULONG_PTR pulEncryptedDataLen)
{
    static const char* const member = "C_Encrypt";
    CK_RV rv = CKR_OK;
    LockedSessionAndGroup locked =
        EnterDataCall(member, hSession, pData, ulDataLen, pEncryptedData, pulEncryptedDataLen, rv);
    if (rv == CKR_FUNCTION_FAILED)
        LogPkcs11(1, "Session group not found");
    if (rv != CKR_OK)
        return Result(member, rv);
    SessionGroup::PublicKeyOperation& encryption = locked.group->Encryption();
    if (!encryption.active)
        return Result(member, CKR_OPERATION_NOT_INITIALIZED);
    const Core::CoreObject* key = locked.group->Objects().FindObject(encryption.key);
    std::unique_ptr<Core::RsaPublicKey> coreKey = CoreKeyOf(key);
    if (!coreKey) {
        LogPkcs11(1, "Failed to retrieve key");
        SessionGroup::End(encryption);
        return Result(member, CKR_FUNCTION_FAILED);
    }
    if (ulDataLen > 0xFFFF) {
        SessionGroup::End(encryption);
        return Result(member, CKR_FUNCTION_FAILED);
    }
    uint32_t length = *pulEncryptedDataLen > 0xFFFFFFFFUL ? 0xFFFFFFFFU : static_cast<uint32_t>(*pulEncryptedDataLen);
    const int result = coreKey->Encrypt(pData, static_cast<uint32_t>(ulDataLen), pEncryptedData, &length,
                                        encryption.pssOrOaep ? Core::PaddingPssOrOaep : Core::PaddingPkcs1);
    if (result == Core::ERR_BUFFER_TOO_SMALL) {
        // The needed length, for the caller's next try.
        *pulEncryptedDataLen = coreKey->GetModulusLength();
        return Result(member, CKR_BUFFER_TOO_SMALL);
    }
    if (result != Core::OK) {
        SessionGroup::End(encryption);
        return Result(member, CKR_FUNCTION_FAILED);
    }
    *pulEncryptedDataLen = length;
    if (pEncryptedData == nullptr)
        return Result(member, CKR_OK);
    LogPkcs11(3, "    velikost sifrovanych dat: %d", static_cast<int>(length));
    SessionGroup::End(encryption);
    return Result(member, CKR_OK);
}

} // namespace Pkcs11
} // namespace Tarnel
