// Signing and decryption with the card's private keys: the card is logged
// in from the PIN cache for each call and logged out after it. Neither
// data, signatures nor plaintexts reach the log.
#include <cstring>
#include <vector>

#include "core/CardRecords.h"
#include "core/PinCache.h"
#include "core/ReaderCardPair.h"
#include "entry/CardWork.h"
#include "entry/CoreResultMapping.h"
#include "entry/Pkcs11Provider.h"
#include "lists/LockableEntry.h"
#include "logging/Pkcs11Log.h"

namespace Tarnel {
namespace Pkcs11 {

namespace {

constexpr uint32_t kEsignKey = 0x80;

bool IsUserSession(const SessionGroup& group)
{
    return group.GetLoginState() == SessionGroup::UserLoggedIn;
}

uint32_t DigestLength(uint32_t kind)
{
    static const uint32_t lengths[] = {16, 16, 20, 28, 32, 48, 64};
    return kind < 7 ? lengths[kind] : 0;
}

bool KeySizeAllowed(size_t modulusBytes)
{
    return modulusBytes == 128 || modulusBytes == 256 || modulusBytes == 512;
}

// The card logged in with the cached PIN of the key's PIN (user or eSign).
CK_RV LoginFromPinCache(Core::ReaderCardPair& pair, const Core::CardPrivateKeyRecord& record)
{
    return Pkcs11::LoginFromPinCache(pair, (record.common.flags & kEsignKey) ? 3 : 1);
}

// The OAEP parameters the card takes: SHA-256, MGF1 with SHA-256, no label.
bool OaepSha256(const CK_MECHANISM& mechanism)
{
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

} // namespace

// The RSA private key behind a handle for an operation: its checks and
// results shared by C_SignInit and C_DecryptInit.
CK_RV Pkcs11Provider::CheckCardKey(SessionGroup& group, CK_OBJECT_HANDLE hKey, bool forSigning)
{
    const Pkcs11Object* key = group.Objects().FindObject(hKey);
    if (key == nullptr)
        return CKR_KEY_HANDLE_INVALID;
    if (key->kind != Pkcs11Object::Key || key->keyType != Pkcs11Object::RsaPrivate)
        return CKR_KEY_TYPE_INCONSISTENT;
    if (!(forSigning ? key->sign : key->decrypt))
        return CKR_KEY_FUNCTION_NOT_PERMITTED;
    if (key->modulus.empty()) {
        if (!forSigning)
            return CKR_KEY_SIZE_RANGE;
        LogPkcs11(2, "Pkcs11Provider::C_SignInit(): z privatniho klice nelze ziskat public klic - nemohu overit "
                     "velikost klice");
    } else if (!KeySizeAllowed(key->modulus.size())) {
        return CKR_KEY_SIZE_RANGE;
    }
    return CKR_OK;
}

CK_RV Pkcs11Provider::C_SignInit(CK_SESSION_HANDLE hSession, CK_MECHANISM_PTR pMechanism, CK_OBJECT_HANDLE hKey)
{
    static const char* const member = "C_SignInit";
    LogPkcs11(3, "Pkcs11Provider::C_SignInit(0x%X, %p, 0x%X)", static_cast<unsigned>(hSession),
              static_cast<void*>(pMechanism), static_cast<unsigned>(hKey));
    if (!initialized_.load())
        return Result(member, CKR_CRYPTOKI_NOT_INITIALIZED);
    if (hSession == 0 || pMechanism == nullptr || hKey == 0)
        return Result(member, CKR_ARGUMENTS_BAD);
    CK_RV rv = CKR_OK;
    LockedSessionAndGroup locked = LockSessionAndGroup(hSession, true, rv);
    if (rv != CKR_OK)
        return Result(member, rv);
    SessionGroup& group = *locked.group;
    if (!IsUserSession(group))
        return Result(member, CKR_USER_NOT_LOGGED_IN);
    if (group.Signing().active)
        return Result(member, CKR_OPERATION_ACTIVE);
    std::unique_ptr<Core::Hash> pssHash;
    if (pMechanism->mechanism == CKM_RSA_PKCS_PSS) {
        uint32_t kind = kNoHash;
        rv = CheckPssParams(*pMechanism, kind);
        if (rv != CKR_OK)
            return Result(member, rv);
        pssHash = CreateHash(kind);
        if (!pssHash)
            return Result(member, CKR_HOST_MEMORY);
    } else if (pMechanism->mechanism != CKM_RSA_PKCS) {
        LogPkcs11(1, "    nepodporovany mechanismus: 0x%X", static_cast<unsigned>(pMechanism->mechanism));
        return Result(member, CKR_MECHANISM_INVALID);
    }
    rv = CheckCardKey(group, hKey, true);
    if (rv != CKR_OK)
        return Result(member, rv);
    SessionGroup::CardOperation& signing = group.Signing();
    signing.active = true;
    signing.key = hKey;
    signing.pssHash = std::move(pssHash);
    return Result(member, CKR_OK);
}

CK_RV Pkcs11Provider::C_Sign(CK_SESSION_HANDLE hSession, CK_BYTE_PTR pData, CK_ULONG ulDataLen, CK_BYTE_PTR pSignature,
                             CK_ULONG_PTR pulSignatureLen)
{
    static const char* const member = "C_Sign";
    LogPkcs11(3, "Pkcs11Provider::C_Sign(0x%X, %p, %d, %p, %p)", static_cast<unsigned>(hSession),
              static_cast<void*>(pData), static_cast<int>(ulDataLen), static_cast<void*>(pSignature),
              static_cast<void*>(pulSignatureLen));
    if (!initialized_.load())
        return Result(member, CKR_CRYPTOKI_NOT_INITIALIZED);
    if (hSession == 0 || pData == nullptr || pulSignatureLen == nullptr)
        return Result(member, CKR_ARGUMENTS_BAD);
    CK_RV rv = CKR_OK;
    LockedSessionAndGroup locked = LockSessionAndGroup(hSession, true, rv);
    if (rv != CKR_OK)
        return Result(member, rv);
    SessionGroup& group = *locked.group;
    SessionGroup::CardOperation& signing = group.Signing();
    if (!signing.active)
        return Result(member, CKR_OPERATION_NOT_INITIALIZED);
    EntryLock<Core::ReaderCardPair> pair(slots_.GetReaderCardPair(static_cast<uint32_t>(group.GetSlotId()), true));
    const Pkcs11Object* key = group.Objects().FindObject(signing.key);
    Core::CardPrivateKeyRecord* record =
        pair && key != nullptr ? Pkcs11ObjectList::PrivateKeyRecord(*key, *pair) : nullptr;
    if (record == nullptr || key->modulus.empty()) {
        SessionGroup::End(signing);
        return Result(member, CKR_FUNCTION_FAILED);
    }
    const CK_ULONG signatureLength = key->modulus.size();
    const bool pss = signing.pssHash != nullptr;
    if (pss ? ulDataLen != DigestLength(signing.pssHash->GetAlgorithm()) : ulDataLen > signatureLength) {
        SessionGroup::End(signing);
        return Result(member, CKR_DATA_LEN_RANGE);
    }
    if (pSignature == nullptr) {
        *pulSignatureLen = signatureLength;
        return Result(member, CKR_OK);
    }
    if (*pulSignatureLen < signatureLength) {
        *pulSignatureLen = signatureLength;
        return Result(member, CKR_BUFFER_TOO_SMALL);
    }
    if (pair->OpenCard() != 0) {
        SessionGroup::End(signing);
        return Result(member, CKR_FUNCTION_FAILED);
    }
    rv = LoginFromPinCache(*pair, *record);
    if (rv == CKR_OK) {
        uint32_t length = static_cast<uint32_t>(*pulSignatureLen);
        int32_t result;
        if (pss) {
            signing.pssHash->SetValue(pData);
            result = pair->Sign(record, signing.pssHash.get(), pSignature, &length, 1);
        } else {
            result = pair->Sign(record, pData, static_cast<uint32_t>(ulDataLen), pSignature, &length, 0);
        }
        if (result != 0) {
            LogPkcs11(1, "    chyba podepisovani: 0x%X", static_cast<unsigned>(result));
            rv = CKR_FUNCTION_FAILED;
        } else {
            *pulSignatureLen = length;
        }
        pair->Logout();
    }
    pair->CloseCard();
    SessionGroup::End(signing);
    return Result(member, rv);
}

CK_RV Pkcs11Provider::C_DecryptInit(CK_SESSION_HANDLE hSession, CK_MECHANISM_PTR pMechanism, CK_OBJECT_HANDLE hKey)
{
    static const char* const member = "C_DecryptInit";
    LogPkcs11(3, "Pkcs11Provider::C_DecryptInit(0x%X, %p, 0x%X)", static_cast<unsigned>(hSession),
              static_cast<void*>(pMechanism), static_cast<unsigned>(hKey));
    if (!initialized_.load())
        return Result(member, CKR_CRYPTOKI_NOT_INITIALIZED);
    if (hSession == 0 || pMechanism == nullptr || hKey == 0)
        return Result(member, CKR_ARGUMENTS_BAD);
    CK_RV rv = CKR_OK;
    LockedSessionAndGroup locked = LockSessionAndGroup(hSession, true, rv);
    if (rv != CKR_OK)
        return Result(member, rv);
    SessionGroup& group = *locked.group;
    if (!IsUserSession(group))
        return Result(member, CKR_USER_NOT_LOGGED_IN);
    if (group.Decryption().active)
        return Result(member, CKR_OPERATION_ACTIVE);
    bool oaep = false;
    if (pMechanism->mechanism == CKM_RSA_PKCS_OAEP) {
        if (!OaepSha256(*pMechanism))
            return Result(member, CKR_MECHANISM_INVALID);
        oaep = true;
    } else if (pMechanism->mechanism != CKM_RSA_PKCS) {
        LogPkcs11(1, "    nepodporovany mechanismus: 0x%X", static_cast<unsigned>(pMechanism->mechanism));
        return Result(member, CKR_MECHANISM_INVALID);
    }
    rv = CheckCardKey(group, hKey, false);
    if (rv != CKR_OK)
        return Result(member, rv);
    SessionGroup::CardOperation& decryption = group.Decryption();
    decryption.active = true;
    decryption.key = hKey;
    decryption.oaep = oaep;
    return Result(member, CKR_OK);
}

CK_RV Pkcs11Provider::C_Decrypt(CK_SESSION_HANDLE hSession, CK_BYTE_PTR pEncryptedData, CK_ULONG ulEncryptedDataLen,
                                CK_BYTE_PTR pData, CK_ULONG_PTR pulDataLen)
{
    static const char* const member = "C_Decrypt";
    LogPkcs11(3, "Pkcs11Provider::C_Decrypt(0x%X, %p, %d, %p, %p)", static_cast<unsigned>(hSession),
              static_cast<void*>(pEncryptedData), static_cast<int>(ulEncryptedDataLen), static_cast<void*>(pData),
              static_cast<void*>(pulDataLen));
    if (!initialized_.load())
        return Result(member, CKR_CRYPTOKI_NOT_INITIALIZED);
    if (hSession == 0 || pEncryptedData == nullptr || pulDataLen == nullptr)
        return Result(member, CKR_ARGUMENTS_BAD);
    CK_RV rv = CKR_OK;
    LockedSessionAndGroup locked = LockSessionAndGroup(hSession, true, rv);
    if (rv != CKR_OK)
        return Result(member, rv);
    SessionGroup& group = *locked.group;
    SessionGroup::CardOperation& decryption = group.Decryption();
    if (!decryption.active)
        return Result(member, CKR_OPERATION_NOT_INITIALIZED);
    EntryLock<Core::ReaderCardPair> pair(slots_.GetReaderCardPair(static_cast<uint32_t>(group.GetSlotId()), true));
    const Pkcs11Object* key = group.Objects().FindObject(decryption.key);
    Core::CardPrivateKeyRecord* record =
        pair && key != nullptr ? Pkcs11ObjectList::PrivateKeyRecord(*key, *pair) : nullptr;
    if (record == nullptr) {
        SessionGroup::End(decryption);
        return Result(member, CKR_FUNCTION_FAILED);
    }
    const CK_ULONG needed = key->modulus.size();
    if (pData == nullptr) {
        *pulDataLen = needed;
        return Result(member, CKR_OK);
    }
    if (*pulDataLen < needed) {
        *pulDataLen = needed;
        return Result(member, CKR_BUFFER_TOO_SMALL);
    }
    if (pair->OpenCard() != 0) {
        SessionGroup::End(decryption);
        return Result(member, CKR_FUNCTION_FAILED);
    }
    rv = LoginFromPinCache(*pair, *record);
    if (rv == CKR_OK) {
        uint32_t length = static_cast<uint32_t>(*pulDataLen);
        const int32_t result = pair->Decrypt(record, pEncryptedData, static_cast<uint32_t>(ulEncryptedDataLen), pData,
                                             &length, decryption.oaep ? 1 : 0);
        switch (result) {
        case 0:
            *pulDataLen = length;
            break;
        case 104:
            rv = CKR_BUFFER_TOO_SMALL;
            break;
        case 115:
            rv = CKR_DEVICE_REMOVED;
            break;
        case 105:
            rv = CKR_ENCRYPTED_DATA_INVALID;
            break;
        default:
            LogPkcs11(1, "    error decrypting: %d", static_cast<int>(result));
            rv = CKR_FUNCTION_FAILED;
            break;
        }
        pair->Logout();
    }
    pair->CloseCard();
    SessionGroup::End(decryption);
    return Result(member, rv);
}

} // namespace Pkcs11
} // namespace Tarnel
