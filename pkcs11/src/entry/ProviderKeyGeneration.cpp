// RSA key pairs generated on the card, in a new key container: encryption,
// qualified eSign, application-signature and plain signing keys; and the
// count of the card's free eSign key slots.
#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "carddialogs/CardDialogs.h"
#include "carddialogs/Dialogs.h"
#include "carddialogs/Texts.h"
#include "common/CoreResult.h"
#include "platform/CardManagerLauncher.h"
#include "core/CardRecords.h"
#include "core/CardType.h"
#include "core/ReaderCardPair.h"
#include "entry/CardWork.h"
#include "entry/Pkcs11Provider.h"
#include "lists/LockableEntry.h"
#include "logging/Pkcs11Log.h"
#include "logging/Pkcs11Template.h"
#include "pkcs11/ConfigPkcs11.h"
#include "pkcs11/TarnelPkcs11.h"

namespace Tarnel {
namespace Pkcs11 {

namespace {

// These bits form the flags word for the card's GenerateKeyPair: KindFlags picks the use, the
// public template the size. A 2048-bit eSign key comes to 0x10 | 0x80 | 0x20 = 0xB0. There is no
// bit for 1024.
constexpr uint32_t kFlagExchange = 0x08;
constexpr uint32_t kFlagSignature = 0x10;
constexpr uint32_t kFlag2048 = 0x20;
constexpr uint32_t kFlag4096 = 0x400;
constexpr uint32_t kFlagEsign = 0x80;
constexpr uint32_t kFlagApplication = 0x100;
// In bytes. A longer CKA_ID is logged and dropped; it does not fail the call.
constexpr size_t kMaxIdLength = 32;

// None is only the starting value before KindOf has run. Signing is the open kind: on an
// eSign-capable card ResolveSigningKind turns it into Esign or Application, on other cards it
// stays as it is.
enum class KeyKind { None, Encryption, Esign, Application, Signing };

// What the two templates ask for.
struct KeyRequest {
    // Stays 0 when the template names no modulus size, the same value as for 1024 bits.
    uint32_t sizeFlags = 0;
    std::vector<uint8_t> id;
    std::string label;
    bool encrypt = false, verify = false, decrypt = false, sign = false;
    // Kept apart for the two templates, because KindOf accepts an eSign or application key only
    // when both halves ask for it.
    bool publicEsign = false, publicApp = false, privateEsign = false, privateApp = false;
};

// Decides two things: whether an open signing kind must be resolved, and whether KindFlags adds an
// area bit. A new eSign-capable card type has to be added here for both.
bool IsEsignCard(uint32_t cardType)
{
    return cardType == Core::CardTypeStarcos35eSIGN || cardType == Core::CardTypeStarcos37;
}

// The limit is in bytes, as it is compared with ulValueLen. The range test leans on the order of
// the card type values: a type placed between Starcos35 and Starcos37 gets 80 without a change
// here.
size_t LabelLimit(uint32_t cardType)
{
    return cardType >= Core::CardTypeStarcos35 && cardType <= Core::CardTypeStarcos37 ? 80 : 40;
}

// Returns the code it stands for, so that a refusal can be logged and returned in one statement.
CK_RV Inconsistent(const char* text)
{
    LogPkcs11(1, "Pkcs11Provider::C_GenerateKeyPair(): %s", text);
    return CKR_TEMPLATE_INCONSISTENT;
}

// CKA_LABEL and CKA_ID of either template: kept when within their limits.
void TakeLabelOrId(const CK_ATTRIBUTE& attribute, KeyRequest& request, uint32_t cardType)
{
    const auto* bytes = static_cast<const uint8_t*>(attribute.pValue);
    // A null value counts as empty, whatever length the attribute claims.
    const size_t length = bytes == nullptr ? 0 : attribute.ulValueLen;
    // The request is shared by both templates and the private one is read second, so its label or
    // ID replaces the public one's. A value that is too long changes nothing, and an earlier one
    // stays in force.
    if (attribute.type == CKA_LABEL) {
        if (length > LabelLimit(cardType))
            LogPkcs11(2, "Pkcs11Provider::C_GenerateKeyPair(): v sablone byl predan prilis dlouhy CKA_LABEL, nebude "
                         "ulozen");
        else
            request.label.assign(reinterpret_cast<const char*>(bytes), length);
    } else if (length > kMaxIdLength) {
        LogPkcs11(2, "Pkcs11Provider::C_GenerateKeyPair(): v sablone bylo predano prilis dlouhe CKA_ID, nebude "
                     "ulozeno");
    } else {
        // The callers pass only CKA_LABEL and CKA_ID, so what is left here is an ID of at most 32
        // bytes.
        request.id.assign(bytes, bytes + length);
    }
}

// Checks only the attributes that are present; a missing class, key type or exponent is not an
// error. It stops at the first contradiction and may leave the request half filled, so the caller
// must not use it after a failure.
CK_RV ReadPublicTemplate(const CK_ATTRIBUTE* attributes, CK_ULONG count, KeyRequest& request, uint32_t cardType)
{
    for (CK_ULONG i = 0; i < count; ++i) {
        const CK_ATTRIBUTE& attribute = attributes[i];
        // Read for every attribute, but it has a meaning only in the boolean cases below.
        const bool flag = Pkcs11Template::GetBool(attribute);
        switch (attribute.type) {
        case CKA_CLASS:
            if (Pkcs11Template::GetULong(attribute) != CKO_PUBLIC_KEY)
                return Inconsistent("chybna trida objektu pro verejny klic (musi byt CKO_PUBLIC_KEY)");
            break;
        case CKA_KEY_TYPE:
            if (Pkcs11Template::GetULong(attribute) != CKK_RSA)
                return Inconsistent("chybny typ verejneho klice - musi byt CKK_RSA");
            break;
        case CKA_MODULUS_BITS: {
            // Other sizes are refused and not rounded: 3072 ends the call with
            // CKR_TEMPLATE_INCONSISTENT.
            const CK_ULONG bits = Pkcs11Template::GetULong(attribute);
            if (bits == 1024)
                request.sizeFlags = 0;
            else if (bits == 2048)
                request.sizeFlags = kFlag2048;
            else if (bits == 4096)
                request.sizeFlags = kFlag4096;
            else
                return Inconsistent("nepodporovana velikost klice - musi byt 1024, 2048 nebo 4096 bitu");
            break;
        }
        case CKA_PUBLIC_EXPONENT: {
            // The exponent 65537 as big-endian bytes. The comparison is exact, so the same number
            // with a leading zero byte, 00 01 00 01, is refused for its length.
            static const uint8_t f4[] = {0x01, 0x00, 0x01};
            if (attribute.pValue == nullptr || attribute.ulValueLen != sizeof f4 ||
                std::memcmp(attribute.pValue, f4, sizeof f4) != 0)
                return Inconsistent("nepodporovany exponent verejneho klice - musi byt 0x10001");
            break;
        }
        case CKA_LABEL:
        case CKA_ID:
            TakeLabelOrId(attribute, request, cardType);
            break;
        case CKA_ENCRYPT:
            // The flags here and below only gather: once an attribute was TRUE, a later FALSE of
            // the same type does not take it back.
            request.encrypt = request.encrypt || flag;
            break;
        case CKA_VERIFY:
            request.verify = request.verify || flag;
            break;
        case CKA_ESIGN:
            request.publicEsign = request.publicEsign || flag;
            break;
        case CKA_QELAPP:
            request.publicApp = request.publicApp || flag;
            break;
        // Attributes without a case, CKA_TOKEN among them, have no effect on the public half.
        default:
            break;
        }
    }
    return CKR_OK;
}

// Stricter than its public counterpart: CKA_TOKEN and CKA_PRIVATE must be TRUE where they appear.
// That CKA_TOKEN appears at all is checked by C_GenerateKeyPair beforehand; a missing CKA_PRIVATE
// passes.
CK_RV ReadPrivateTemplate(const CK_ATTRIBUTE* attributes, CK_ULONG count, KeyRequest& request, uint32_t cardType)
{
    for (CK_ULONG i = 0; i < count; ++i) {
        const CK_ATTRIBUTE& attribute = attributes[i];
        const bool flag = Pkcs11Template::GetBool(attribute);
        switch (attribute.type) {
        case CKA_CLASS:
            if (Pkcs11Template::GetULong(attribute) != CKO_PRIVATE_KEY)
                return Inconsistent("chybna trida objektu pro privani klic");
            break;
        case CKA_TOKEN:
            if (!flag)
                return Inconsistent("TOKEN atribut privatniho klice nesmi byt FALSE");
            break;
        case CKA_PRIVATE:
            if (!flag)
                return Inconsistent("PRIVATE atribut privatniho klice nesmi byt FALSE");
            break;
        case CKA_KEY_TYPE:
            if (Pkcs11Template::GetULong(attribute) != CKK_RSA)
                return Inconsistent("chybny typ privatniho klice - musi byt CKK_RSA");
            break;
        case CKA_LABEL:
        case CKA_ID:
            TakeLabelOrId(attribute, request, cardType);
            break;
        case CKA_DECRYPT:
            request.decrypt = request.decrypt || flag;
            break;
        case CKA_SIGN:
            request.sign = request.sign || flag;
            break;
        case CKA_ESIGN:
            request.privateEsign = request.privateEsign || flag;
            break;
        case CKA_QELAPP:
            request.privateApp = request.privateApp || flag;
            break;
        default:
            break;
        }
    }
    return CKR_OK;
}

// Contradictions within a template are refused first, then the kinds are tried in a fixed order.
// The order matters: a request with CKA_VERIFY, CKA_SIGN and CKA_ESIGN on both sides must come out
// as Esign, not as the open Signing.
CK_RV KindOf(const KeyRequest& request, KeyKind& kind)
{
    if ((request.publicEsign && request.encrypt) || (request.privateEsign && request.decrypt))
        return Inconsistent("atribut CKA_ESIGN nelze kombinovat s atributy CKA_ENCRYPT nebo CKA_DECRYPT");
    if ((request.publicEsign && request.publicApp) || (request.privateEsign && request.privateApp))
        return Inconsistent("atribut CKA_ESIGN nelze kombinovat s atributem CKA_QELAPP");
    // Either half is enough for an encryption key, and it wins over signing: CKA_ENCRYPT along
    // with CKA_VERIFY and CKA_SIGN gives Encryption. The other kinds need both halves, so
    // CKA_VERIFY alone is refused.
    if (request.encrypt || request.decrypt)
        kind = KeyKind::Encryption;
    else if (request.publicEsign && request.privateEsign)
        kind = KeyKind::Esign;
    else if (request.publicApp && request.privateApp)
        kind = KeyKind::Application;
    else if (request.verify && request.sign)
        kind = KeyKind::Signing;
    else
        return Inconsistent("nepodporovana kombinace typu klicu");
    return CKR_OK;
}

// An open signing kind on an eSign-capable card: the setting decides, or
// the user in the key-type dialog.
CK_RV ResolveSigningKind(KeyKind& kind)
{
    // The values 6 and 2 settle the kind without a question; with any other value the user is
    // asked.
    const int configured = GetConfigPkcs11().GetSignatureKeyType();
    if (configured == 6) {
        kind = KeyKind::Esign;
        return CKR_OK;
    }
    if (configured == 2) {
        kind = KeyKind::Application;
        return CKR_OK;
    }
    // Without the dialogs (no display) only the setting can decide.
    if (!QelCardDialogs::IsInitialized()) {
        LogPkcs11(1, "Pkcs11Provider::C_GenerateKeyPair(): the key type is not set: [Pkcs11] SignatureKeyType=6 "
                     "(qualified) or 2 (commercial) in Tarnel.ini, and no dialog can ask for it");
        return CKR_FUNCTION_FAILED;
    }
    try {
        // The order of the two choices is bound to the test of GetSelection below, where index 0
        // means the qualified key. Swapping them here alone would swap the keys.
        QelCardDialogs::ChoiceDialog dialog(
            {QelCardDialogs::Translate("QualifiedCert"), QelCardDialogs::Translate("CommercialCert")});
        const std::string text = QelCardDialogs::Translate("SelectKeyType");
        dialog.SetText(text);
        dialog.SetTitle(text);
        dialog.ShowModal();
        // A dialog left without a choice cancels the whole generation; kind keeps its open value.
        if (!dialog.GetResult())
            return CKR_FUNCTION_CANCELED;
        kind = dialog.GetSelection() == 0 ? KeyKind::Esign : KeyKind::Application;
        return CKR_OK;
    } catch (const std::exception& e) {
        LogPkcs11(1, "Pkcs11Provider::C_GenerateKeyPair(): dialog: %s", e.what());
        return CKR_FUNCTION_FAILED;
    }
}

// An encryption key gets the exchange bit alone. On cards that are not eSign-capable the signing
// kinds all come to 0x10; on the others an area bit is added, giving 0x90 for Esign and 0x110 for
// Application.
uint32_t KindFlags(KeyKind kind, uint32_t cardType)
{
    if (kind == KeyKind::Encryption)
        return kFlagExchange;
    uint32_t flags = kFlagSignature;
    if (IsEsignCard(cardType)) {
        if (kind == KeyKind::Esign)
            flags |= kFlagEsign;
        else
            flags |= kFlagApplication;
    }
    return flags;
}

// The dialog offered when the card has no free eSign slot: its button
// starts the card manager's certificate-removal wizard for the reader.
void ShowNoEsignSlotsDialog(const std::string& readerName)
{
    // A dialog that fails is only logged, as the result of the key generation is already settled
    // by then.
    try {
        QelCardDialogs::ActionDialog dialog;
        dialog.SetText(QelCardDialogs::Translate("NoEsignSlotsText"));
        dialog.SetTitle(QelCardDialogs::Translate("NoEsignSlotsTitle"));
        // The reader's name is captured by copy, so the action does not depend on the caller's
        // string.
        dialog.AddAction(
            QelCardDialogs::Translate("RunTarnelMgr"), [readerName] { qelwin::StartCertDelWizard(readerName); }, true);
        dialog.SetMaxWidth(300);
        dialog.ShowModal();
    } catch (const std::exception& e) {
        LogPkcs11(1, "Pkcs11Provider::C_GenerateKeyPair(): dialog: %s", e.what());
    }
}

} // namespace

// Settles everything that needs no change on the card first: arguments, login, templates, kind.
// Only then does it create a container, generate the pair in it and enter both keys as objects of
// the group. A failure after the container exists is undone on the card before the locks go.
CK_RV Pkcs11Provider::C_GenerateKeyPair(CK_SESSION_HANDLE hSession, CK_MECHANISM_PTR pMechanism,
                                        CK_ATTRIBUTE_PTR pPublicKeyTemplate, CK_ULONG ulPublicKeyAttributeCount,
                                        CK_ATTRIBUTE_PTR pPrivateKeyTemplate, CK_ULONG ulPrivateKeyAttributeCount,
                                        CK_OBJECT_HANDLE_PTR phPublicKey, CK_OBJECT_HANDLE_PTR phPrivateKey)
{
    static const char* const member = "C_GenerateKeyPair";
    LogPkcs11(3, "Pkcs11Provider::C_GenerateKeyPair(0x%X, 0x%p, 0x%p, %d, 0x%p, %d, 0x%p, 0x%p)",
              static_cast<unsigned>(hSession), static_cast<void*>(pMechanism), static_cast<void*>(pPublicKeyTemplate),
              static_cast<int>(ulPublicKeyAttributeCount), static_cast<void*>(pPrivateKeyTemplate),
              static_cast<int>(ulPrivateKeyAttributeCount), static_cast<void*>(phPublicKey),
              static_cast<void*>(phPrivateKey));
    // These checks are made here and not through EnterSessionCall, so that the mechanism too is
    // judged before anything is locked.
    if (!initialized_.load())
        return Result(member, CKR_CRYPTOKI_NOT_INITIALIZED);
    if (hSession == 0 || pMechanism == nullptr || pPublicKeyTemplate == nullptr || pPrivateKeyTemplate == nullptr ||
        phPublicKey == nullptr || phPrivateKey == nullptr)
        return Result(member, CKR_ARGUMENTS_BAD);
    if (pMechanism->mechanism != CKM_RSA_PKCS_KEY_PAIR_GEN)
        return Result(member, CKR_MECHANISM_INVALID);

    // Declared outside the block because they are needed after its locks are released.
    bool esignDialogDue = false;
    std::string readerName;
    CK_RV rv = CKR_OK;
    {
        LockedSessionAndGroup locked = LockSessionAndGroup(hSession, true, rv);
        // Only a read-write session with the user logged in passes. rv is tested first, as State
        // may be asked only of a session that was really locked.
        if (rv == CKR_OK && locked.State() != CKS_RW_USER_FUNCTIONS)
            rv = CKR_USER_NOT_LOGGED_IN;
        if (rv == CKR_OK)
            rv = LoadObjectsOnce(*this, *locked.group);
        // The templates are logged before rv is acted on, so the log shows them for a refused call
        // as well.
        Pkcs11Template::LogTemplate(pPublicKeyTemplate, ulPublicKeyAttributeCount, "sablona verejneho klice", 3);
        Pkcs11Template::LogTemplate(pPrivateKeyTemplate, ulPrivateKeyAttributeCount, "sablona privatniho klice", 3);
        if (rv != CKR_OK)
            return Result(member, rv);
        // ReadPrivateTemplate can refuse a CKA_TOKEN of FALSE but cannot notice one that is
        // missing, hence this test. For the public template a missing one only earns a warning.
        if (!Pkcs11Template::ContainsAll(pPrivateKeyTemplate, ulPrivateKeyAttributeCount, {CKA_TOKEN}))
            return Result(member, Inconsistent("neni definovan atribut CKA_TOKEN v sablone privatniho klice. "
                                               "Generovani session klicu neni podporovano."));
        if (!Pkcs11Template::ContainsAll(pPublicKeyTemplate, ulPublicKeyAttributeCount, {CKA_TOKEN}))
            LogPkcs11(2, "Pkcs11Provider::C_GenerateKeyPair(): neni definovan atribut CKA_TOKEN v sablone public "
                         "klice. Klic presto bude vygenerovan na tokenu.");
        SessionGroup& group = *locked.group;
        // Locked after session and group, and held to the end of the block, so the container and
        // its keys are made without another thread using the pair in between.
        EntryLock<Core::ReaderCardPair> pair(LockPairOf(group));
        if (!pair)
            return Result(member, CKR_FUNCTION_FAILED);
        const uint32_t cardType = pair->GetCardType();
        KeyRequest request;
        // The public template has to be read first: the label and ID of the private one are meant
        // to overwrite it in the shared request.
        rv = ReadPublicTemplate(pPublicKeyTemplate, ulPublicKeyAttributeCount, request, cardType);
        if (rv == CKR_OK)
            rv = ReadPrivateTemplate(pPrivateKeyTemplate, ulPrivateKeyAttributeCount, request, cardType);
        KeyKind kind = KeyKind::None;
        if (rv == CKR_OK)
            rv = KindOf(request, kind);
        // Asked before the card is opened, so a cancelled dialog leaves nothing on the card to
        // undo.
        if (rv == CKR_OK && kind == KeyKind::Signing && IsEsignCard(cardType))
            rv = ResolveSigningKind(kind);
        if (rv != CKR_OK)
            return Result(member, rv);
        // An application key of 4096 bits, for example, gives 0x10 | 0x100 | 0x400 = 0x510.
        const uint32_t flags = KindFlags(kind, cardType) | request.sizeFlags;

        // Declared after the pair's lock and so destroyed before it: the scope ends while the pair
        // is still locked.
        OpenCardScope card(*pair);
        if (!card.IsOpen())
            return Result(member, CKR_FUNCTION_FAILED);
        // A key in the eSign area is made with the user's rights.
        const bool login = (flags & kFlagEsign) != 0;
        // Uses the PIN that C_Login left in the pair's cache; 1 is the code C_Login uses for the
        // user. From here on each way out has to log the card out again if login is set.
        rv = login ? LoginFromPinCache(*pair, 1) : CKR_OK;
        if (rv != CKR_OK)
            return Result(member, rv);
        Core::CardContainerRecord* container = nullptr;
        int32_t result = pair->CreateContainer(std::wstring(), 0, 0, &container, false);
        // The container pointer is tested along with the result, since everything below works on
        // it.
        if (result != Core::OK || container == nullptr) {
            LogPkcs11(1, "Pkcs11Provider::C_GenerateKeyPair():CreateContainer(): error %d", static_cast<int>(result));
            if (login)
                pair->Logout();
            return Result(member, CardWriteResult(*pair, result));
        }
        Core::CardPrivateKeyRecord* privateRecord = nullptr;
        Core::CardPublicKeyRecord* publicRecord = nullptr;
        result = pair->GenerateKeyPair(container, flags, &privateRecord, &publicRecord, nullptr);
        if (result != Core::OK) {
            LogPkcs11(1, "Pkcs11Provider::C_GenerateKeyPair():GenerateKeyPair(): error %d", static_cast<int>(result));
            // Only noted here; the dialog has to wait until the locks are gone.
            esignDialogDue = result == Core::ERR_ESIGN_NO_FREE_SLOT;
            rv = KeyGenerationResult(*pair, result);
        } else {
            CK_OBJECT_HANDLE publicHandle = 0;
            CK_OBJECT_HANDLE privateHandle = 0;
            // The handles go into local variables first, so the caller's two handles are written
            // only when the whole generation succeeded.
            rv = group.Objects().AddKeyPair(*pair, publicRecord, privateRecord, publicHandle, privateHandle,
                                            request.id, request.label);
            if (rv != CKR_OK) {
                // The keys are on the card already but could not be entered as objects, so they
                // are deleted, and the container follows below. The caller gets
                // CKR_FUNCTION_FAILED in place of AddKeyPair's own code.
                pair->DeleteKeyPair(privateRecord, publicRecord);
                rv = CKR_FUNCTION_FAILED;
            } else {
                *phPublicKey = publicHandle;
                *phPrivateKey = privateHandle;
            }
        }
        // No half-made key container stays on the card.
        if (rv != CKR_OK)
            pair->DeleteContainer(container, true, false);
        // Comes after the deletions, which may need the user's rights for a key in the eSign area.
        if (login)
            pair->Logout();
        // Copied while the pair is still locked, because the dialog below runs without it.
        if (pair->GetReader() != nullptr)
            readerName = pair->GetReader()->GetName();
    }
    // The session, group, pair and card have been released, so other calls are not held up while
    // the user reads the dialog. The setting can turn it off; the returned code is the same either
    // way.
    if (esignDialogDue && GetConfigPkcs11().GetEsignErrorDialog())
        ShowNoEsignSlotsDialog(readerName);
    Result(member, rv);
    // The handles are read back only after success, since on failure this member has not written
    // them.
    if (rv == CKR_OK) {
        LogPkcs11(3, "    hPrivateKey: 0x%X", static_cast<unsigned>(*phPrivateKey));
        LogPkcs11(3, "    hPublicKey:  0x%X", static_cast<unsigned>(*phPublicKey));
    }
    return rv;
}

// pInfo must have room for two CK_ULONG values, as both counts are written to it. No login is
// asked for.
CK_RV Pkcs11Provider::C_GetFreeEsignSlotInfo(CK_SESSION_HANDLE hSession, CK_ULONG kind, CK_ULONG_PTR pInfo)
{
    static const char* const member = "C_GetFreeEsignSlotInfo";
    LogPkcs11(3, "Pkcs11Provider::C_GetFreeEsignSlotInfo(0x%lX, 0x%p)", static_cast<unsigned long>(kind),
              static_cast<void*>(pInfo));
    // The caller's kind is translated to the code the core expects: 1 becomes 0x82. The lookup is
    // done ahead of the entry checks, so a kind such as 3 is flagged as a bad argument before any
    // lock is taken.
    static const std::map<CK_ULONG, uint8_t> codes = {{0, 0x40}, {1, 0x82}, {2, 0x84}};
    const auto code = codes.find(kind);
    CK_RV rv = CKR_OK;
    LockedSessionAndGroup locked =
        EnterSessionCall(hSession, hSession == 0 || pInfo == nullptr || code == codes.end(), rv);
    if (rv != CKR_OK)
        return Result(member, rv);
    EntryLock<Core::ReaderCardPair> pair(LockPairOf(*locked.group));
    if (!pair)
        return Result(member, CKR_FUNCTION_FAILED);
    // The counts are gathered in a local array, so pInfo keeps its contents when the card's answer
    // is an error. It also bridges the types, as CK_ULONG can be wider than uint32_t.
    uint32_t counts[2] = {0, 0};
    const int32_t result = pair->GetFreeEsignSlotCount(code->second, counts);
    if (result != Core::OK) {
        LogPkcs11(1, "Pkcs11Provider::C_GetFreeEsignSlotInfo(): chyba 0x%X", static_cast<unsigned>(result));
        return Result(member, CKR_FUNCTION_FAILED);
    }
    LogPkcs11(3, "Pkcs11Provider::C_GetFreeEsignSlotInfo(): slotCount ziskan");
    pInfo[0] = counts[0];
    pInfo[1] = counts[1];
    return Result(member, CKR_OK);
}

} // namespace Pkcs11
} // namespace Tarnel
