// Digesting, in the module with the card core's hashes; the operation
// belongs to the token's session group, so any session of the token may
// continue or end it.
#include <cstring>

#include "entry/OutputLength.h"
#include "entry/Pkcs11Provider.h"
#include "lists/LockableEntry.h"
#include "logging/Pkcs11Log.h"

namespace Tarnel {
namespace Pkcs11 {

namespace {

// The core hash kind of a digest mechanism; kNoHash for any other.
uint32_t DigestKind(CK_MECHANISM_TYPE mechanism)
{
    // CreateHash can also make MD4 and SSL3 hashes, but no mechanism here leads to them, so
    // C_DigestInit answers CKR_MECHANISM_INVALID for those as for an unknown mechanism.
    switch (mechanism) {
    case CKM_MD5:
        return Core::Hash::Md5;
    case CKM_SHA_1:
        return Core::Hash::Sha1;
    case CKM_SHA224:
        return Core::Hash::Sha224;
    case CKM_SHA256:
        return Core::Hash::Sha256;
    case CKM_SHA384:
        return Core::Hash::Sha384;
    case CKM_SHA512:
        return Core::Hash::Sha512;
    default:
        return Pkcs11Provider::kNoHash;
    }
}

// Feeds data of any length in pieces the hash takes.
void Feed(Core::Hash& hash, const CK_BYTE* data, CK_ULONG length)
{
    // A length of 0 leaves the hash as it was and never reads the pointer.
    while (length > 0) {
        // CK_ULONG can be 64 bits wide while a piece is a uint32_t, so a plain cast could drop the
        // upper half of a length. A length of 0x50000000 goes in as 0x40000000 and then 0x10000000
        // bytes.
        const uint32_t piece = length > 0x40000000UL ? 0x40000000U : static_cast<uint32_t>(length);
        hash.Update(data, piece);
        data += piece;
        length -= piece;
    }
}

} // namespace

// Leaves a fresh hash in the session group, where the other digest members find it. The group is
// changed only in the last step, so a refused start leaves no digest behind.
CK_RV Pkcs11Provider::C_DigestInit(CK_SESSION_HANDLE hSession, CK_MECHANISM_PTR pMechanism)
{
    static const char* const member = "C_DigestInit";
    LogPkcs11(3, "Pkcs11Provider::C_DigestInit(0x%X, %p)", static_cast<unsigned>(hSession),
              static_cast<void*>(pMechanism));
    CK_RV rv = CKR_OK;
    // The null test travels as a flag, and pMechanism is first read after rv has come back as
    // CKR_OK.
    LockedSessionAndGroup locked = EnterSessionCall(hSession, hSession == 0 || pMechanism == nullptr, rv);
    if (rv != CKR_OK)
        return Result(member, rv);
    // The group has room for one digest. A second start, even from another session of the same
    // token, is refused and does not disturb the running one.
    if (locked.group->GetDigest() != nullptr)
        return Result(member, CKR_OPERATION_ACTIVE);
    const uint32_t kind = DigestKind(pMechanism->mechanism);
    if (kind == kNoHash)
        return Result(member, CKR_MECHANISM_INVALID);
    // The kind is already known to be valid here, so a null hash means that making it failed,
    // which is answered as lack of memory.
    std::unique_ptr<Core::Hash> hash = CreateHash(kind);
    if (!hash)
        return Result(member, CKR_HOST_MEMORY);
    // The group owns the hash from here on; it lives until EndDigest.
    locked.group->SetDigest(std::move(hash));
    return Result(member, CKR_OK);
}

CK_RV Pkcs11Provider::C_DigestUpdate(CK_SESSION_HANDLE hSession, CK_BYTE_PTR pPart, CK_ULONG ulPartLen)
{
    static const char* const member = "C_DigestUpdate";
    LogPkcs11(3, "Pkcs11Provider::C_DigestUpdate(0x%X, %p, %d)", static_cast<unsigned>(hSession),
              static_cast<void*>(pPart), static_cast<int>(ulPartLen));
    CK_RV rv = CKR_OK;
    // A null pPart is flagged as a bad argument whatever ulPartLen says, and the running digest is
    // not touched.
    LockedSessionAndGroup locked = EnterSessionCall(hSession, hSession == 0 || pPart == nullptr, rv);
    if (rv != CKR_OK)
        return Result(member, rv);
    if (locked.group->GetDigest() == nullptr)
        return Result(member, CKR_OPERATION_NOT_INITIALIZED);
    // A hash that throws may have taken in part of the data, and its state can no longer be relied
    // on. The digest is therefore ended, and the caller has to start again with C_DigestInit.
    try {
        Feed(*locked.group->GetDigest(), pPart, ulPartLen);
    } catch (...) {
        locked.group->EndDigest();
        return Result(member, CKR_FUNCTION_FAILED);
    }
    return Result(member, CKR_OK);
}

CK_RV Pkcs11Provider::C_DigestKey(CK_SESSION_HANDLE hSession, CK_OBJECT_HANDLE hKey)
{
    static const char* const member = "C_DigestKey";
    LogPkcs11(3, "Pkcs11Provider::C_DigestKey(0x%X, 0x%X)", static_cast<unsigned>(hSession),
              static_cast<unsigned>(hKey));
    CK_RV rv = CKR_OK;
    LockedSessionAndGroup locked = EnterSessionCall(hSession, hSession == 0 || hKey == 0, rv);
    if (rv != CKR_OK)
        return Result(member, rv);
    if (locked.group->GetDigest() == nullptr)
        return Result(member, CKR_OPERATION_NOT_INITIALIZED);
    // Only a secret key's value can be digested, and the card offers no
    // secret keys: every answer here ends the digest.
    const Core::CoreObject* key = locked.group->Objects().FindObject(hKey);
    // Ended before the key is judged, so that a wrong handle ends the digest as well. The returns
    // further up leave it as it was.
    locked.group->EndDigest();
    if (key == nullptr || key->GetKind() != Core::CoreObject::KindKey)
        return Result(member, CKR_KEY_HANDLE_INVALID);
    return Result(member, CKR_KEY_INDIGESTIBLE);
}

// The common end of C_Digest and C_DigestFinal. Both callers hold the lock of the group they pass
// in, and must keep it until this returns, because the hash is reached by a plain pointer into the
// group.
CK_RV Pkcs11Provider::FinishDigest(const char* member, SessionGroup& group, const CK_BYTE* pData, CK_ULONG ulDataLen,
                                   CK_BYTE_PTR pDigest, CK_ULONG_PTR pulDigestLen)
{
    Core::Hash* hash = group.GetDigest();
    if (hash == nullptr)
        return Result(member, CKR_OPERATION_NOT_INITIALIZED);
    const CK_ULONG needed = hash->GetLength();
    CK_RV result = CKR_OK;
    // When the call is settled here, the digest stays open and pData has not been fed. Feeding
    // first would hash the same data twice once the caller repeats the call with a buffer. For
    // SHA-256, needed is 32.
    if (AnswerNeededLength(pDigest, pulDigestLen, needed, result))
        return Result(member, result);
    try {
        // C_DigestFinal passes null, its data having come through C_DigestUpdate.
        if (pData != nullptr)
            Feed(*hash, pData, ulDataLen);
        // The value is copied out while the group still owns the hash; after EndDigest the pointer
        // must not be used.
        std::memcpy(pDigest, hash->GetValue(), needed);
        *pulDigestLen = needed;
    } catch (...) {
        result = CKR_FUNCTION_FAILED;
    }
    // Reached after success and after an exception alike, so a digest that got past the length
    // answer is over either way.
    group.EndDigest();
    return Result(member, result);
}

CK_RV Pkcs11Provider::C_Digest(CK_SESSION_HANDLE hSession, CK_BYTE_PTR pData, CK_ULONG ulDataLen, CK_BYTE_PTR pDigest,
                               CK_ULONG_PTR pulDigestLen)
{
    static const char* const member = "C_Digest";
    CK_RV rv = CKR_OK;
    // A null pDigest is not among the arguments flagged here; it goes on to the length answer in
    // FinishDigest.
    LockedSessionAndGroup locked = EnterDataCall(member, hSession, pData, ulDataLen, pDigest, pulDigestLen, rv);
    if (rv != CKR_OK)
        return Result(member, rv);
    return FinishDigest(member, *locked.group, pData, ulDataLen, pDigest, pulDigestLen);
}

CK_RV Pkcs11Provider::C_DigestFinal(CK_SESSION_HANDLE hSession, CK_BYTE_PTR pDigest, CK_ULONG_PTR pulDigestLen)
{
    static const char* const member = "C_DigestFinal";
    LogPkcs11(3, "Pkcs11Provider::C_DigestFinal(0x%X, %p, %p)", static_cast<unsigned>(hSession),
              static_cast<void*>(pDigest), static_cast<void*>(pulDigestLen));
    CK_RV rv = CKR_OK;
    LockedSessionAndGroup locked = EnterSessionCall(hSession, hSession == 0 || pulDigestLen == nullptr, rv);
    if (rv != CKR_OK)
        return Result(member, rv);
    return FinishDigest(member, *locked.group, nullptr, 0, pDigest, pulDigestLen);
}

} // namespace Pkcs11
} // namespace Tarnel
