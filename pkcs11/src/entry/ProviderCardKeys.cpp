// Signing and decryption with the card's private keys: the card is logged
// in from the PIN cache for each call and logged out after it. Neither
// data, signatures nor plaintexts reach the log.
#include <cstring>
#include <vector>

#include "core/CardRecords.h"
#include "core/PinCache.h"
#include "core/ReaderCardPair.h"
#include "core/RsaPublicKey.h"
#include "entry/CardWork.h"
#include "entry/CoreResultMapping.h"
#include "entry/MechanismParams.h"
#include "entry/OutputLength.h"
#include "entry/Pkcs11Provider.h"
#include "lists/LockableEntry.h"
#include "logging/Pkcs11Log.h"
#include "objects/AsymPrivateKey.h"
#include "objects/AttributeBlock.h"
#include "pkcs11/ConfigPkcs11.h"

namespace Tarnel {
namespace Pkcs11 {

namespace {

// The digest size in bytes for a core hash kind; C_Sign uses it to check the input of a PSS
// signature. Kind 4 gives 32, while kinds 7 and above have no digest here and give 0.
uint32_t DigestLength(uint32_t kind)
{
    static const uint32_t lengths[] = {16, 16, 20, 28, 32, 48, 64};
    return kind < 7 ? lengths[kind] : 0;
}

// The card logged in for the key's PIN (user or eSign): with the PIN of a
// context-specific login when the key asked for one, else from the cache.
CK_RV LoginForKey(Core::ReaderCardPair& pair, const Core::CardPrivateKeyRecord& record,
                  const std::vector<uint8_t>* contextPin = nullptr)
{
    // The record decides which PIN is presented, so both branches below log in with the same
    // authentication code and differ only in where the PIN comes from.
    const uint32_t authCode = Core::AsymPrivateKey::AuthCodeOf(record);
    if (contextPin == nullptr)
        return LoginFromPinCache(pair, authCode);
    // An empty PIN or one longer than 64 bytes is refused here, before the card is asked.
    if (contextPin->empty() || contextPin->size() > 64)
        return CKR_USER_NOT_LOGGED_IN;
    const int32_t result = pair.Login(authCode, contextPin->data(), static_cast<uint32_t>(contextPin->size()), 1);
    return result == 0 ? CKR_OK : MapCoreResult(pair, result, MapPinPolicy | MapPinExpired | UnmappedAsWsc);
}

// The RSA private key of an operation, none when it is gone.
const Core::AsymPrivateKey* RsaPrivateKeyOf(SessionGroup& group, CK_OBJECT_HANDLE handle)
{
    // The handle is looked up anew for every operation rather than keeping a pointer from the init
    // call, since the object may have gone in between. A failed lookup, another class of object
    // and another key type all give null.
    const auto* key = dynamic_cast<const Core::AsymPrivateKey*>(group.Objects().FindObject(handle));
    return key != nullptr && key->GetKeyType() == Core::Key::TypeRsaPrivate ? key : nullptr;
}

// The modulus length in bytes of an RSA private key, read from its public
// key on the card; 0 when the card gives none.
CK_ULONG ModulusLengthOf(const Core::AsymPrivateKey& key, Core::ReaderCardPair* pair)
{
    // The returned object is owned here and `rsa` only points into it, so the length has to be
    // read before this function returns. A missing public key and one that is not RSA both end as
    // 0.
    const std::unique_ptr<Core::AsymPublicKey> publicKey = key.GetPublicKey(pair);
    const auto* rsa = dynamic_cast<const Core::RsaPublicKey*>(publicKey.get());
    return rsa == nullptr ? 0 : rsa->GetModulusLength();
}

// Runs `operation` with the card open and logged in for the key, logged out
// and closed again after it: the operation's result, the login's refusal,
// or CKR_FUNCTION_FAILED when the card does not open.
template <typename Operation>
CK_RV WithKeyLogin(Core::ReaderCardPair& pair, const Core::CardPrivateKeyRecord& record,
                   const std::vector<uint8_t>* contextPin, Operation operation)
{
    if (pair.OpenCard() != 0)
        return CKR_FUNCTION_FAILED;
    // Logout is paired with a successful login only, while CloseCard runs on both paths because
    // the card is already open at this point. The operation therefore never runs without a login,
    // and a refused login is returned unchanged.
    CK_RV rv = LoginForKey(pair, record, contextPin);
    if (rv == CKR_OK) {
        rv = operation();
        pair.Logout();
    }
    pair.CloseCard();
    return rv;
}

} // namespace

// The RSA private key behind a handle for an operation: its checks and
// results shared by C_SignInit and C_DecryptInit.
CK_RV Pkcs11Provider::CheckCardKey(SessionGroup& group, CK_OBJECT_HANDLE hKey, bool forSigning)
{
    // Looked up once without regard to kind, so that an unknown handle is told apart from a handle
    // to something other than an RSA private key, which gets CKR_KEY_TYPE_INCONSISTENT below.
    const Core::CoreObject* object = group.Objects().FindObject(hKey);
    if (object == nullptr)
        return CKR_KEY_HANDLE_INVALID;
    const Core::AsymPrivateKey* key = RsaPrivateKeyOf(group, hKey);
    if (key == nullptr)
        return CKR_KEY_TYPE_INCONSISTENT;
    const Core::AttributeBlock block = Core::AttributeBlock::Of(*key);
    if (!(forSigning ? block.sign : block.decrypt))
        return CKR_KEY_FUNCTION_NOT_PERMITTED;
    // The pair is locked last, after the session and group that the caller already holds. The lock
    // ends with this function, so C_Sign and C_Decrypt lock the pair again for themselves.
    EntryLock<Core::ReaderCardPair> pair(LockPairOf(group));
    if (!pair)
        return CKR_FUNCTION_FAILED;
    const CK_ULONG modulusLength = ModulusLengthOf(*key, pair.get());
    // An unreadable public key leaves the size unknown. Decryption is refused, but signing is let
    // through with a log line; C_Sign asks for the length again and fails with CKR_FUNCTION_FAILED
    // if it is still 0.
    if (modulusLength == 0) {
        if (!forSigning)
            return CKR_KEY_SIZE_RANGE;
        LogPkcs11(2, "Pkcs11Provider::C_SignInit(): z privatniho klice nelze ziskat public klic - nemohu overit "
                     "velikost klice");
    } else if (!RsaKeySizeAllowed(modulusLength)) {
        return CKR_KEY_SIZE_RANGE;
    }
    return CKR_OK;
}

CK_RV Pkcs11Provider::C_SignInit(CK_SESSION_HANDLE hSession, CK_MECHANISM_PTR pMechanism, CK_OBJECT_HANDLE hKey)
{
    static const char* const member = "C_SignInit";
    CK_RV rv = CKR_OK;
    LockedSessionAndGroup locked = EnterKeyOperationInit(member, hSession, pMechanism, hKey, rv);
    if (rv != CKR_OK)
        return Result(member, rv);
    SessionGroup& group = *locked.group;
    // The hash is built in a local and handed over only once every check has passed, so a refused
    // init leaves a signing already under way untouched.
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
    // Comes after the mechanism checks, so an unsupported mechanism is rejected without reading
    // the public key from the card.
    rv = CheckCardKey(group, hKey, true);
    if (rv != CKR_OK)
        return Result(member, rv);
    // A signing under way is replaced.
    SessionGroup::CardOperation& signing = group.Signing();
    SessionGroup::Begin(signing, hKey);
    // Null for CKM_RSA_PKCS. C_Sign has no other record of the mechanism: a hash object here means
    // PSS, none means plain PKCS #1.
    signing.pssHash = std::move(pssHash);
    // The lookup can be dereferenced because CheckCardKey has just found the same handle and the
    // group is still locked. An eSign key needs a context-specific login for each signature only
    // while the eSign PIN cache is disabled.
    signing.alwaysAuthenticate = Core::AttributeBlock::Of(*group.Objects().FindObject(hKey)).esign &&
                                 !GetConfigPkcs11().GetEnableEsignPinCache();
    return Result(member, CKR_OK);
}

CK_RV Pkcs11Provider::C_Sign(CK_SESSION_HANDLE hSession, CK_BYTE_PTR pData, CK_ULONG ulDataLen, CK_BYTE_PTR pSignature,
                             CK_ULONG_PTR pulSignatureLen)
{
    static const char* const member = "C_Sign";
    CK_RV rv = CKR_OK;
    LockedSessionAndGroup locked = EnterDataCall(member, hSession, pData, ulDataLen, pSignature, pulSignatureLen, rv);
    if (rv != CKR_OK)
        return Result(member, rv);
    SessionGroup& group = *locked.group;
    SessionGroup::CardOperation& signing = group.Signing();
    if (!signing.active)
        return Result(member, CKR_OPERATION_NOT_INITIALIZED);
    // Signing without the context-specific login also ends the operation, so the caller has to
    // start again with C_SignInit before logging in.
    if (signing.alwaysAuthenticate && !signing.contextLoginDone) {
        LogPkcs11(1, "Pkcs11Provider::C_Sign(): Re-authentication is required before each use of this private key. "
                     "Re-authentication occurs by calling C_Login with userType set to CKU_CONTEXT_SPECIFIC after a "
                     "cryptographic operation has been initiated.");
        SessionGroup::End(signing);
        return Result(member, CKR_USER_NOT_LOGGED_IN);
    }
    EntryLock<Core::ReaderCardPair> pair(LockPairOf(group));
    const Core::AsymPrivateKey* key = RsaPrivateKeyOf(group, signing.key);
    Core::CardPrivateKeyRecord* record = key == nullptr ? nullptr : key->FindCardRecord(pair.get());
    // A record exists only if the key was found, so testing the record is enough before `*key` is
    // used. The signature is as long as the modulus, for example 256 bytes for a 2048-bit key.
    const CK_ULONG signatureLength = record == nullptr ? 0 : ModulusLengthOf(*key, pair.get());
    if (signatureLength == 0) {
        SessionGroup::End(signing);
        return Result(member, CKR_FUNCTION_FAILED);
    }
    const bool pss = signing.pssHash != nullptr;
    // PSS takes a finished digest of exactly the hash's size, so 32 bytes for SHA-256 and nothing
    // else. Plain PKCS #1 input may be anything up to the modulus length here.
    if (pss ? ulDataLen != DigestLength(signing.pssHash->GetAlgorithm()) : ulDataLen > signatureLength) {
        SessionGroup::End(signing);
        return Result(member, CKR_DATA_LEN_RANGE);
    }
    // Returns without End, unlike the failures above: the signing stays active, so the caller can
    // ask for the length first and then repeat the call with a buffer.
    if (AnswerNeededLength(pSignature, pulSignatureLen, signatureLength, rv))
        return Result(member, rv);
    // The context PIN is passed only for a key that demands it; null makes LoginForKey use the
    // cache. The lambda may capture by reference because WithKeyLogin runs it before returning.
    rv = WithKeyLogin(*pair, *record, signing.alwaysAuthenticate ? &signing.contextPin : nullptr, [&]() -> CK_RV {
        // Goes in as the buffer's capacity and comes back as the length written. The caller's
        // `*pulSignatureLen` is updated only on success, so a failed signing leaves it as it was.
        uint32_t length = static_cast<uint32_t>(*pulSignatureLen);
        int32_t result;
        if (pss) {
            // SetValue receives no length, so it relies on the exact digest length check made
            // above.
            signing.pssHash->SetValue(pData);
            result = key->Sign(pair.get(), signing.pssHash.get(), pSignature, &length, 1);
        } else {
            result = key->Sign(pair.get(), pData, static_cast<uint32_t>(ulDataLen), pSignature, &length, 0);
        }
        if (result != 0) {
            LogPkcs11(1, "    chyba podepisovani: 0x%X", static_cast<unsigned>(result));
            return CKR_FUNCTION_FAILED;
        }
        *pulSignatureLen = length;
        return CKR_OK;
    });
    if (rv == CKR_OK)
        LogPkcs11(3, "    velikost podpisu: %d", static_cast<int>(*pulSignatureLen));
    // Reached after success and failure alike: one C_SignInit covers one attempt at a signature,
    // and a refused login uses it up too.
    SessionGroup::End(signing);
    return Result(member, rv);
}

CK_RV Pkcs11Provider::C_DecryptInit(CK_SESSION_HANDLE hSession, CK_MECHANISM_PTR pMechanism, CK_OBJECT_HANDLE hKey)
{
    static const char* const member = "C_DecryptInit";
    CK_RV rv = CKR_OK;
    LockedSessionAndGroup locked = EnterKeyOperationInit(member, hSession, pMechanism, hKey, rv);
    if (rv != CKR_OK)
        return Result(member, rv);
    bool oaep = false;
    // Settles the padding at init; `oaep` is stored with the operation and later selects the mode
    // that C_Decrypt passes to the key.
    rv = RsaCipherMechanism(*pMechanism, CKR_MECHANISM_INVALID, oaep);
    if (rv != CKR_OK)
        return Result(member, rv);
    rv = CheckCardKey(*locked.group, hKey, false);
    if (rv != CKR_OK)
        return Result(member, rv);
    // A decryption under way is replaced.
    SessionGroup::CardOperation& decryption = locked.group->Decryption();
    SessionGroup::Begin(decryption, hKey);
    decryption.oaep = oaep;
    return Result(member, CKR_OK);
}

CK_RV Pkcs11Provider::C_Decrypt(CK_SESSION_HANDLE hSession, CK_BYTE_PTR pEncryptedData, CK_ULONG ulEncryptedDataLen,
                                CK_BYTE_PTR pData, CK_ULONG_PTR pulDataLen)
{
    static const char* const member = "C_Decrypt";
    CK_RV rv = CKR_OK;
    LockedSessionAndGroup locked =
        EnterDataCall(member, hSession, pEncryptedData, ulEncryptedDataLen, pData, pulDataLen, rv);
    if (rv != CKR_OK)
        return Result(member, rv);
    SessionGroup& group = *locked.group;
    SessionGroup::CardOperation& decryption = group.Decryption();
    // Unlike C_Sign, there is no context-specific login to check here; decryption always logs in
    // from the PIN cache.
    if (!decryption.active)
        return Result(member, CKR_OPERATION_NOT_INITIALIZED);
    EntryLock<Core::ReaderCardPair> pair(LockPairOf(group));
    const Core::AsymPrivateKey* key = RsaPrivateKeyOf(group, decryption.key);
    Core::CardPrivateKeyRecord* record = key == nullptr ? nullptr : key->FindCardRecord(pair.get());
    if (record == nullptr) {
        SessionGroup::End(decryption);
        return Result(member, CKR_FUNCTION_FAILED);
    }
    // The length of the plaintext is unknown until the card has decrypted, so the modulus length
    // is given as its upper bound. With a 2048-bit key that is 256, although the padding makes the
    // real plaintext shorter. The operation stays active on this return.
    if (AnswerNeededLength(pData, pulDataLen, ModulusLengthOf(*key, pair.get()), rv))
        return Result(member, rv);
    rv = WithKeyLogin(*pair, *record, nullptr, [&]() -> CK_RV {
        uint32_t length = static_cast<uint32_t>(*pulDataLen);
        const int32_t result = key->Decrypt(pair.get(), pEncryptedData, static_cast<uint32_t>(ulEncryptedDataLen), pData,
                                             &length, decryption.oaep ? 1 : 0);
        // Results with a PKCS #11 meaning of their own are passed on as such; the rest are logged
        // and become CKR_FUNCTION_FAILED. The caller's length is replaced by the real plaintext
        // length only on success.
        switch (result) {
        case 0:
            *pulDataLen = length;
            return CKR_OK;
        case 104:
            return CKR_BUFFER_TOO_SMALL;
        case 115:
            return CKR_DEVICE_REMOVED;
        case 105:
            return CKR_ENCRYPTED_DATA_INVALID;
        default:
            LogPkcs11(1, "    error decrypting: %d", static_cast<int>(result));
            return CKR_FUNCTION_FAILED;
        }
    });
    // The plaintext itself never reaches the log.
    if (rv == CKR_OK)
        LogPkcs11(3, "    velikost desifrovanych dat: %d", static_cast<int>(*pulDataLen));
    SessionGroup::End(decryption);
    return Result(member, rv);
}

} // namespace Pkcs11
} // namespace Tarnel
