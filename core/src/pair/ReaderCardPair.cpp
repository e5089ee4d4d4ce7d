/*
 * Joins one card reader with the card in it and passes card operations on to the card object. For
 * a reader known by name the path is DetectReaderType, CreateReader, DetectCardType and
 * CreateCard; CreateReaderAndCard does the same for a connection that is already open. These steps
 * share reader_, card_ and pinPadState_: the PIN policy read from the card can switch off the
 * reader's PIN pad, and a reader created later respects that result. Without a card, operations
 * return a fixed answer. Taking the lock is left to the caller, since no method here calls Lock
 * itself.
 */
#include "core/ReaderCardPair.h"

#include <string>

#include "base/GuardedOperation.h"
#include "common/CoreResult.h"
#include "core/AtrPattern.h"
#include "core/CardConnectionManager.h"
#include "core/CardConnectionManagerByReaderName.h"
#include "core/ConfigCore.h"
#include "core/CoreLog.h"
#include "core/PinCache.h"
#include "core/SCardUtils.h"
#include "core/SecureMessagingWsc.h"
#include "core/Wsc.h"

namespace Tarnel {
namespace Core {

using namespace qelwin;

namespace {
// While this is null no CreateCard call can succeed, so SetCardFactory has to run first. The
// pointer is shared by all pairs in the process.
ReaderCardPair::CardFactory g_cardFactory = nullptr;

const char* NameOrNull(const char* name)
{
    return name != nullptr ? name : "(null)";
}
} // namespace

const char* CardStateName(uint32_t state)
{
    switch (state) {
    case CardStateEmpty:
        return "CardStateEmpty";
    case CardStateMute:
        return "CardStateMute";
    case CardStateUnpowered:
        return "CardStateUnpowered";
    case CardStateExclusive:
        return "CardStateExclusive";
    case CardStateInUse:
        return "CardStateInUse";
    case CardStatePresent:
        return "CardStatePresent";
    default:
        return "CardStateUnknown";
    }
}

uint32_t CardTypeFromReaderState(const SCARD_READERSTATEA* state)
{
    // An absent or mute card has no usable ATR, so the type stays unknown.
    if (state == nullptr || !(state->dwEventState & SCARD_STATE_PRESENT) || (state->dwEventState & SCARD_STATE_MUTE))
        return CardTypeUnknown;
    // A length larger than the ATR buffer is treated as 0 rather than cut, so an oversized cbAtr
    // never makes the lookup read past rgbAtr.
    const uint32_t length = state->cbAtr <= sizeof(state->rgbAtr) ? state->cbAtr : 0;
    return CardTypeFromAtr(state->rgbAtr, length);
}

void ReaderCardPair::SetCardFactory(CardFactory factory)
{
    g_cardFactory = factory;
}

// proprietaryAuth_ is read from the configuration once, so a later change of the setting affects
// only pairs created afterwards.
ReaderCardPair::ReaderCardPair()
    : proprietaryAuth_(GetConfigCore().GetProprietaryAuthAPDUEnabled()), pinCache_(std::make_unique<PinCache>(this))
{
}

ReaderCardPair::~ReaderCardPair()
{
    // The PIN cache was given a pointer to this pair, so it goes first, while reader and card
    // still exist.
    pinCache_.reset();
    if (reader_) {
        reader_.reset();
        CoreLogInfo(GetCoreLogTarget(), "ReaderCardPair::DestroyReader()");
    }
    if (card_) {
        card_.reset();
        pinPadState_ = PinPadNotEvaluated;
        CoreLogInfo(GetCoreLogTarget(), "ReaderCardPair::DestroyCard()");
    }
    // Releases each Lock that had no matching Unlock, so lock_ is not destroyed while held.
    while (lockDepth_ > 0) {
        --lockDepth_;
        lock_.unlock();
    }
}

void ReaderCardPair::Lock()
{
    lock_.lock();
    // The counter changes only while the lock is held, here after locking and in Unlock before
    // unlocking. Swapping either pair of lines would let two threads change it at once.
    ++lockDepth_;
}

void ReaderCardPair::Unlock()
{
    --lockDepth_;
    lock_.unlock();
}

// 0 does not clear the stored value, so lastError_ keeps the most recent failure even after later
// successes.
void ReaderCardPair::SetLastError(int32_t error)
{
    if (error != 0)
        lastError_ = static_cast<uint32_t>(error);
}

void ReaderCardPair::DestroyCard()
{
    card_.reset();
    // Back to not evaluated, so that GetCardInfo judges the PIN policy of the next card afresh.
    pinPadState_ = PinPadNotEvaluated;
    CoreLogInfo(GetCoreLogTarget(), "ReaderCardPair::DestroyCard()");
}

void ReaderCardPair::DestroyReader()
{
    reader_.reset();
    CoreLogInfo(GetCoreLogTarget(), "ReaderCardPair::DestroyReader()");
}

uint32_t ReaderCardPair::DetectReaderType(const char* name)
{
    CoreLogInfo(GetCoreLogTarget(), "ReaderCardPair::DetectReaderType('%s')", NameOrNull(name));
    const ConfigCore& config = GetConfigCore();
    // CreateReader does not store its own argument in readerType_, so IsOperatorReader and
    // NeedsIngenicoPinPad follow the type detected here.
    readerType_ = ReaderTypeFromName(name, config.GetIDBridgeCT710(), config.GetOperatorReader());
    CoreLogInfo(GetCoreLogTarget(), "ReaderCardPair::DetectReaderType() => %s", ReaderTypeName(readerType_));
    return readerType_;
}

int32_t ReaderCardPair::CreateReader(uint32_t readerType, const char* name)
{
    CoreLogInfo(GetCoreLogTarget(), "ReaderCardPair::CreateReader(%d, '%s')", static_cast<int>(readerType),
                NameOrNull(name));
    int32_t result = OK;
    // An existing reader is never replaced; DestroyReader has to come first.
    if (reader_) {
        result = ERR_OPERATION_FAILED;
    } else {
        bool pinPad = false;
        bool known = true;
        switch (readerType) {
        case ReaderTypeStandard:
        case ReaderTypeOperatorORGA:
        case ReaderTypeOperatorIngenicoiHCClientSlot1:
        case ReaderTypeOperatorCustom:
            break;
        case ReaderTypeScmSPRx32:
        case ReaderTypeGemIDBridgeCT710:
        case ReaderTypeAcsAPG8201B2:
        case ReaderTypeIngenicoiHC600ClientSlot0:
            // Only the four types above can get a PIN pad, and only when the configuration allows
            // it and no card policy has forbidden it. In the state PinPadNotEvaluated the pad is
            // granted for now; GetCardInfo may withdraw it once the policy is known.
            pinPad = GetConfigCore().GetSpeEnable() && pinPadState_ != PinPadForbiddenByPolicy;
            break;
        default:
            known = false;
        }
        if (!known) {
            result = ERR_READER_TYPE_UNKNOWN;
        } else {
            try {
                reader_ = std::make_unique<Reader>(this, name, pinPad);
            } catch (...) {
                // Anything thrown while the reader is built is reported as ERR_NO_MEMORY, whatever
                // its cause.
                reader_.reset();
                result = ERR_NO_MEMORY;
            }
        }
    }
    CoreLogAtLevel(GetCoreLogTarget(), CoreResultLogLevel(result), "ReaderCardPair::CreateReader() => %d", result);
    return result;
}

int32_t ReaderCardPair::CreateReaderAndCard(SCARDCONTEXT context, SCARDHANDLE card, const uint8_t* atr,
                                            uint32_t atrLength)
{
    if (reader_)
        return ERR_OPERATION_FAILED;
    std::string name;
    try {
        name = SCardUtils::GetReaderName(context, card);
    } catch (...) {
        return ERR_SCARD_FCE_FAILED;
    }
    // The reader name is looked up from the card handle, as the caller passes none. If the card
    // step below fails, the new reader stays, and a second call is refused until DestroyReader has
    // run.
    const int32_t result = CreateReader(DetectReaderType(name.c_str()), name.c_str());
    if (result != OK)
        return result;
    cardType_ = CardTypeFromAtr(atr, atrLength);
    return CreateCard(cardType_, context, card);
}

int32_t ReaderCardPair::CreateCard(uint32_t cardType, SCARDCONTEXT context, SCARDHANDLE card)
{
    CoreLogInfo(GetCoreLogTarget(), "ReaderCardPair::CreateCard(%d, SCARDCONTEXT, SCARDHANDLE)",
                static_cast<int>(cardType));
    CardConnectionManager* manager = nullptr;
    try {
        // Wraps the connection the caller already holds. The raw pointer is handed to
        // CreateCardOver, which takes it over whether it succeeds or fails.
        manager = new CardConnectionManagerExistingConnection(context, card);
    } catch (...) {
        CoreLogError(GetCoreLogTarget(), "ReaderCardPair::CreateCard() => %d", ERR_NO_MEMORY);
        return ERR_NO_MEMORY;
    }
    return CreateCardOver(cardType, manager);
}

int32_t ReaderCardPair::CreateCard(uint32_t cardType)
{
    CoreLogInfo(GetCoreLogTarget(), "ReaderCardPair::CreateCard(%d)", static_cast<int>(cardType));
    CardConnectionManager* manager = nullptr;
    try {
        // Without a reader the name is empty; the connection manager is still created and the call
        // goes on.
        manager = new CardConnectionManagerByReaderName(reader_ ? reader_->GetName() : "");
    } catch (...) {
        CoreLogError(GetCoreLogTarget(), "ReaderCardPair::CreateCard() => %d", ERR_NO_MEMORY);
        return ERR_NO_MEMORY;
    }
    return CreateCardOver(cardType, manager);
}

// Builds the card in layers: the connection manager goes into a Wsc chosen by card type, and the
// Wsc goes to the factory, which returns the Card. card_ and cardType_ change together and only
// when the factory returned a card, so a failure keeps the previous card.
int32_t ReaderCardPair::CreateCardOver(uint32_t cardType, CardConnectionManager* manager)
{
    int32_t result = OK;
    try {
        std::unique_ptr<Wsc> wsc;
        // Starcos37 and Starcos35eSIGN get a Wsc with secure messaging, each with its own
        // authenticator; the other two known types get a plain one.
        switch (cardType) {
        case CardTypeStarcos37:
            wsc = std::make_unique<SecureMessagingWsc<AuthenticatorFactory<Starcos37Authenticator>>>(manager, true);
            break;
        case CardTypeStarcos35eSIGN:
            wsc = std::make_unique<SecureMessagingWsc<AuthenticatorFactory<Starcos35eSignAuthenticator>>>(manager,
                                                                                                         true);
            break;
        case CardTypeStarcos30:
            wsc = std::make_unique<Wsc>(manager, false);
            break;
        case CardTypeStarcos35:
            wsc = std::make_unique<Wsc>(manager, true);
            break;
        default:
            delete manager;
            result = ERR_CARD_TYPE_UNKNOWN;
        }
        // The manager now belongs to the Wsc or has been deleted. Clearing the pointer turns the
        // delete in the catch block into a no-op if the factory throws.
        manager = nullptr;
        if (result == OK) {
            std::unique_ptr<Card> card = g_cardFactory ? g_cardFactory(cardType, this, std::move(wsc)) : nullptr;
            if (card) {
                card_ = std::move(card);
                cardType_ = cardType;
            } else {
                result = ERR_CARD_TYPE_UNKNOWN;
            }
        }
    } catch (...) {
        delete manager;
        result = ERR_NO_MEMORY;
    }
    if (result == OK && reader_)
        reader_->Refresh();
    CoreLogAtLevel(GetCoreLogTarget(), CoreResultLogLevel(result), "ReaderCardPair::CreateCard() => %d", result);
    return result;
}

uint32_t ReaderCardPair::DetectCardType()
{
    // Reset first, so that each early return reports CardTypeUnknown instead of the type of a card
    // that has gone.
    cardType_ = CardTypeUnknown;
    if (!reader_) {
        CoreLogError(GetCoreLogTarget(), "ReaderCardPair::DetectCardType() - Reader object not exists => CardTypeUnknown");
        return cardType_;
    }
    const SCARD_READERSTATEA* state = reader_->GetReaderState(false);
    if (state == nullptr || !(state->dwEventState & SCARD_STATE_PRESENT) || (state->dwEventState & SCARD_STATE_MUTE))
        return cardType_;
    std::string atr;
    static const char* digits = "0123456789ABCDEF";
    // Turns each byte into two hex digits for the log, so 0x3B becomes 3B. The second bound stops
    // at the end of rgbAtr even if cbAtr is larger.
    for (DWORD i = 0; i < state->cbAtr && i < sizeof(state->rgbAtr); ++i) {
        atr += digits[state->rgbAtr[i] >> 4];
        atr += digits[state->rgbAtr[i] & 15];
    }
    CoreLogInfo(GetCoreLogTarget(), "ReaderCardPair::DetectCardType(), ATR(%d)=%s", static_cast<int>(state->cbAtr),
                atr.c_str());
    cardType_ = CardTypeFromReaderState(state);
    CoreLogInfo(GetCoreLogTarget(), "ReaderCardPair::DetectCardType() => %s", CardTypeName(cardType_));
    return cardType_;
}

// CardStateUnknown covers three cases: no reader object, no reader state, and flags that match
// none of the tests.
uint32_t ReaderCardPair::GetCardState()
{
    if (!reader_) {
        CoreLogError(GetCoreLogTarget(), "ReaderCardPair::GetCardState() - Reader object not exists => CardStateUnknown");
        return CardStateUnknown;
    }
    const SCARD_READERSTATEA* state = reader_->GetReaderState(false);
    if (state == nullptr) {
        CoreLogError(GetCoreLogTarget(), "ReaderCardPair::GetCardState() - Get reader state failed => CardStateUnknown");
        return CardStateUnknown;
    }
    const DWORD flags = state->dwEventState;
    uint32_t result = CardStateUnknown;
    // PC/SC can set several flags at once, so the order decides: a card in shared use has both
    // PRESENT and INUSE and is reported as in use. PRESENT comes last because testing it earlier
    // would hide the mute, exclusive and in-use states.
    if (flags & SCARD_STATE_EMPTY)
        result = CardStateEmpty;
    else if (flags & SCARD_STATE_MUTE)
        result = CardStateMute;
    else if (flags & SCARD_STATE_UNPOWERED)
        result = CardStateUnpowered;
    else if (flags & SCARD_STATE_EXCLUSIVE)
        result = CardStateExclusive;
    else if (flags & SCARD_STATE_INUSE)
        result = CardStateInUse;
    else if (flags & SCARD_STATE_PRESENT)
        result = CardStatePresent;
    CoreLogInfo(GetCoreLogTarget(), "ReaderCardPair::GetCardState() => %s", CardStateName(result));
    return result;
}

bool ReaderCardPair::IsSupportedCardPresent()
{
    // The comparison relies on the numeric order of the CardState constants: whatever is numbered
    // above CardStateMute counts as present, so renumbering them changes the answer. Without a
    // card object the result is false and the reader is not asked at all.
    const bool present = card_ && GetCardState() > CardStateMute;
    CoreLogInfo(GetCoreLogTarget(), "ReaderCardPair::IsSupportedCardPresent() => %s", present ? "true" : "false");
    return present;
}

bool ReaderCardPair::IsOperatorReader() const
{
    return IsOperatorReaderType(readerType_);
}

bool ReaderCardPair::NeedsIngenicoPinPad(uint32_t authCodeType, uint32_t operation) const
{
    if (!proprietaryAuth_ || !IsIngenicoReaderType(readerType_))
        return false;
    // Types 1 and 3 need the pad for every operation except 0, type 2 only for operation 3. So
    // type 1 with operation 2 gives true, type 2 with operation 2 gives false, and other types
    // give false.
    if (authCodeType == 1 || authCodeType == 3)
        return operation != 0;
    if (authCodeType == 2)
        return operation == 3;
    return false;
}

uint32_t ReaderCardPair::SpePromptId(uint32_t authCodeType, uint32_t operation)
{
    // Rows stand for authCodeType 1 to 5, columns for operation 0 to 3. Type 3 with operation 1
    // reads row index 2, column 1 and gives 9. Arguments out of range give 0, the same value as
    // cells such as type 1 with operation 0, so a caller cannot tell the two apart.
    static const uint32_t table[5][4] = {
        {0, 8, 6, 4}, // 1
        {0, 0, 0, 3}, // 2
        {1, 9, 7, 5}, // 3
        {2, 8, 6, 4}, // 4
        {2, 8, 6, 4}, // 5
    };
    if (authCodeType < 1 || authCodeType > 5 || operation > 3)
        return 0;
    return table[authCodeType - 1][operation];
}

// Wraps operations that change what is stored on the card. The card call is written as the
// argument, so it has finished by the time its result is tested. UpdateFreeSpace runs only after a
// success, and the card's result is returned unchanged.
int32_t ReaderCardPair::AfterChange(int32_t result)
{
    if (result == OK && card_)
        card_->UpdateFreeSpace();
    return result;
}

// Forwarders: the card's answer, or the fixed answer without a card.
int32_t ReaderCardPair::OpenCard() { return card_ ? GuardedOperation("ReaderCardPair::Open()", [&] { return card_->Open(); })
                 : ERR_CARD_NOT_PRESENT; }
// Closing without a card does nothing, so a caller may also reach it after OpenCard returned
// ERR_CARD_NOT_PRESENT.
void ReaderCardPair::CloseCard()
{
    if (card_)
        card_->Close();
}

CardInfo* ReaderCardPair::GetCardInfo(bool refresh)
{
    if (!card_)
        return nullptr;
    CardInfo* info = card_->GetCardInfo(refresh);
    // The policy is judged once per card: the state leaves PinPadNotEvaluated here and DestroyCard
    // puts it back. While pinPolicyValid is false the state stays open, so a later call tries
    // again.
    if (info != nullptr && pinPadState_ == PinPadNotEvaluated && info->pinPolicyValid) {
        bool forbidden = false;
        // Entries 1 and 2 are checked and one is enough: flags 0x03 with requiredClasses 2 forbids
        // the pad, while flags 0x02 with requiredClasses 3 does not, because bit 0x01 is clear.
        for (int i = 1; i <= 2; ++i) {
            const PinPolicy& policy = info->pinPolicy[i];
            if ((policy.flags & 0x01) && policy.requiredClasses >= 2)
                forbidden = true;
        }
        if (forbidden) {
            // The state covers a reader created later, since CreateReader tests it; SetHasPinPad
            // covers the reader that exists already.
            pinPadState_ = PinPadForbiddenByPolicy;
            if (reader_)
                reader_->SetHasPinPad(false);
        } else {
            pinPadState_ = PinPadAllowed;
        }
    }
    return info;
}

// The getters from here to GetCardFileStorage return null without a card, so callers have to test
// the pointer. They call the card directly, without GuardedOperation.
List<CardContainerRecord>* ReaderCardPair::GetContainerList(bool r) { return card_ ? card_->GetContainerList(r) : nullptr; }
List<CardHashRecord>* ReaderCardPair::GetRootHashList(bool r) { return card_ ? card_->GetRootHashList(r) : nullptr; }
List<CardCertificateRecord>* ReaderCardPair::GetCertificateList(bool r)
{
    return card_ ? card_->GetCertificateList(r) : nullptr;
}
List<CardPublicKeyRecord>* ReaderCardPair::GetPublicKeyList(bool r) { return card_ ? card_->GetPublicKeyList(r) : nullptr; }
List<CardPrivateKeyRecord>* ReaderCardPair::GetPrivateKeyList(bool r)
{
    return card_ ? card_->GetPrivateKeyList(r) : nullptr;
}
List<CardFileStorageRecord>* ReaderCardPair::GetFileStorageList(bool r)
{
    return card_ ? card_->GetFileStorageList(r) : nullptr;
}
AuditLogRecordList* ReaderCardPair::GetAuditLog(bool r) { return card_ ? card_->GetAuditLog(r) : nullptr; }
CardCertificate* ReaderCardPair::GetCardCertificate(CardCertificateRecord* record, bool r)
{
    return card_ ? card_->GetCardCertificate(record, r) : nullptr;
}
CardPublicKey* ReaderCardPair::GetCardPublicKey(CardPublicKeyRecord* record, bool r)
{
    return card_ ? card_->GetCardPublicKey(record, r) : nullptr;
}
CardFileStorage* ReaderCardPair::GetCardFileStorage(CardFileStorageRecord* record, bool r)
{
    return card_ ? card_->GetCardFileStorage(record, r) : nullptr;
}
// The card call is handed to GuardedOperation as a lambda, together with a name for it. The lambda
// captures the parameters by reference, so it must not be kept beyond this method's return.
int32_t ReaderCardPair::ComputeProof(CardPublicKeyRecord* record, uint8_t* proof, uint32_t* proofLength)
{
    return card_ ? GuardedOperation("ReaderCardPair::ComputeProof()", [&] { return card_->ComputeProof(record, proof, proofLength); })
                 : ERR_CARD_NOT_PRESENT;
}
void ReaderCardPair::InvalidateCardData()
{
    if (card_)
        card_->InvalidateCardData();
}
CardNumberResult ReaderCardPair::LoadCardNumber32()
{
    // The error travels inside the result, next to an empty number, so the code has to be checked
    // before the number is used.
    return card_ ? card_->LoadCardNumber32() : CardNumberResult{ERR_CARD_NOT_PRESENT, {}};
}
int32_t ReaderCardPair::Sign(CardPrivateKeyRecord* key, const uint8_t* data, uint32_t dataLength, uint8_t* signature,
                             uint32_t* signatureLength, uint32_t scheme)
{
    return card_ ? GuardedOperation("ReaderCardPair::Sign()", [&] { return card_->Sign(key, data, dataLength, signature, signatureLength, scheme); })
                 : ERR_CARD_NOT_PRESENT;
}
// Both Sign overloads give GuardedOperation the same name, so the name alone does not tell which
// one ran.
int32_t ReaderCardPair::Sign(CardPrivateKeyRecord* key, Hash* hash, uint8_t* signature, uint32_t* signatureLength,
                             uint32_t scheme)
{
    return card_ ? GuardedOperation("ReaderCardPair::Sign()", [&] { return card_->Sign(key, hash, signature, signatureLength, scheme); })
                 : ERR_CARD_NOT_PRESENT;
}
int32_t ReaderCardPair::Decrypt(CardPrivateKeyRecord* key, const uint8_t* cryptogram, uint32_t cryptogramLength,
                                uint8_t* output, uint32_t* outputLength, uint32_t scheme)
{
    return card_ ? GuardedOperation("ReaderCardPair::Decrypt()", [&] { return card_->Decrypt(key, cryptogram, cryptogramLength, output, outputLength, scheme); })
                 : ERR_CARD_NOT_PRESENT;
}
int32_t ReaderCardPair::KeySupportsOAEPDecryption(CardPrivateKeyRecord* key)
{
    return card_ ? GuardedOperation("ReaderCardPair::KeySupportsOAEPDecryption()", [&] { return card_->KeySupportsOAEPDecryption(key); })
                 : ERR_CARD_NOT_PRESENT;
}
int32_t ReaderCardPair::CreateContainer(const std::wstring& name, uint32_t flags, uint32_t kind,
                                        CardContainerRecord** container, bool rename)
{
    return card_ ? GuardedOperation("ReaderCardPair::CreateContainer()", [&] { return card_->CreateContainer(name, flags, kind, container, rename); })
                 : ERR_CARD_NOT_PRESENT;
}
int32_t ReaderCardPair::UpdateContainer(CardContainerRecord* container, uint32_t newFlags)
{
    return card_ ? GuardedOperation("ReaderCardPair::UpdateContainer()", [&] { return card_->UpdateContainer(container, newFlags); })
                 : ERR_CARD_NOT_PRESENT;
}
// Goes through AfterChange instead of GuardedOperation, as do the calls below that create or
// delete keys, certificates, requests and files. A new forwarder of that kind needs it too, or the
// card object is not told to update its free space.
int32_t ReaderCardPair::DeleteContainer(CardContainerRecord* container, bool deleteContents, bool keepBuiltInRoots)
{
    return card_ ? AfterChange(card_->DeleteContainer(container, deleteContents, keepBuiltInRoots))
                 : ERR_CARD_NOT_PRESENT;
}
int32_t ReaderCardPair::GenerateKeyPair(CardContainerRecord* container, uint32_t flags,
                                        CardPrivateKeyRecord** privateKey, CardPublicKeyRecord** publicKey,
                                        const RsaPrivateKeyData* keyToImport)
{
    return card_ ? AfterChange(card_->GenerateKeyPair(container, flags, privateKey, publicKey, keyToImport))
                 : ERR_CARD_NOT_PRESENT;
}
int32_t ReaderCardPair::GenerateKeyPairOfKind(CardContainerRecord* container, uint32_t flags,
                                              CardPrivateKeyRecord** privateKey, CardPublicKeyRecord** publicKey)
{
    return card_ ? AfterChange(card_->GenerateKeyPairOfKind(container, flags, privateKey, publicKey))
                 : ERR_CARD_NOT_PRESENT;
}
int32_t ReaderCardPair::UpdateKeyPairAttr(CardPrivateKeyRecord* privateKey, CardPublicKeyRecord* publicKey)
{
    return card_ ? GuardedOperation("ReaderCardPair::UpdateKeyPairAttr()", [&] { return card_->UpdateKeyPairAttr(privateKey, publicKey); })
                 : ERR_CARD_NOT_PRESENT;
}
int32_t ReaderCardPair::DeleteKeyPair(CardPrivateKeyRecord* privateKey, CardPublicKeyRecord* publicKey)
{
    return card_ ? AfterChange(card_->DeleteKeyPair(privateKey, publicKey)) : ERR_CARD_NOT_PRESENT;
}
int32_t ReaderCardPair::CreateCertificateClient(const uint8_t* certificate, uint32_t length,
                                                CardPublicKeyRecord* publicKey, CardCertificateRecord** record)
{
    return card_ ? AfterChange(card_->CreateCertificateClient(certificate, length, publicKey, record))
                 : ERR_CARD_NOT_PRESENT;
}
int32_t ReaderCardPair::CreateCertificateRoot(const uint8_t* certificate, uint32_t length,
                                              CardCertificateRecord** record)
{
    return card_ ? AfterChange(card_->CreateCertificateRoot(certificate, length, record)) : ERR_CARD_NOT_PRESENT;
}
int32_t ReaderCardPair::CreateCertificatePartner(const uint8_t* certificate, uint32_t length,
                                                 CardCertificateRecord** record)
{
    return card_ ? AfterChange(card_->CreateCertificatePartner(certificate, length, record)) : ERR_CARD_NOT_PRESENT;
}
int32_t ReaderCardPair::UpdateCertificateAttr(CardCertificateRecord* record)
{
    return card_ ? GuardedOperation("ReaderCardPair::UpdateCertificateAttr()", [&] { return card_->UpdateCertificateAttr(record); })
                 : ERR_CARD_NOT_PRESENT;
}
int32_t ReaderCardPair::DeleteCertificate(CardCertificateRecord* record)
{
    return card_ ? AfterChange(card_->DeleteCertificate(record)) : ERR_CARD_NOT_PRESENT;
}
int32_t ReaderCardPair::CreateCertificateRequest(const uint8_t* request, uint32_t length,
                                                 CardContainerRecord* container, CardFileStorageRecord** record)
{
    return card_ ? AfterChange(card_->CreateCertificateRequest(request, length, container, record))
                 : ERR_CARD_NOT_PRESENT;
}
int32_t ReaderCardPair::DeleteCertificateRequest(CardFileStorageRecord* record)
{
    return card_ ? AfterChange(card_->DeleteCertificateRequest(record)) : ERR_CARD_NOT_PRESENT;
}
int32_t ReaderCardPair::CreateFileStorage(const std::wstring& label, uint32_t ownerObjectId, uint32_t flags,
                                          const uint8_t* data, uint32_t length, CardFileStorageRecord** record,
                                          bool isProtected)
{
    if (!card_)
        return ERR_CARD_NOT_PRESENT;
    // 16384 bytes are still accepted; 16385 are refused before the card object is asked anything.
    if (length > 16384) {
        CoreLogError(GetCoreLogTarget(), "ReaderCardPair::CreateFileStorage() : The maximum file size that can be "
                                         "stored to card's data store is 16 kB");
        return ERR_CARD_NO_MEMORY;
    }
    // Asks the card object directly, so the PIN pad policy is not evaluated here. A null info
    // skips the check and leaves the decision to the card; a file exactly as large as freeMemory
    // passes.
    const CardInfo* info = card_->GetCardInfo(false);
    if (info != nullptr && info->freeMemory < length)
        return ERR_CARD_NO_MEMORY;
    return AfterChange(card_->CreateFileStorage(label, ownerObjectId, flags, data, length, record, isProtected));
}
int32_t ReaderCardPair::UpdateFileStorageAttr(CardFileStorageRecord* record)
{
    return card_ ? GuardedOperation("ReaderCardPair::UpdateFileStorageAttr()", [&] { return card_->UpdateFileStorageAttr(record); })
                 : ERR_CARD_NOT_PRESENT;
}
int32_t ReaderCardPair::DeleteFileStorage(CardFileStorageRecord* record)
{
    return card_ ? AfterChange(card_->DeleteFileStorage(record)) : ERR_CARD_NOT_PRESENT;
}
int32_t ReaderCardPair::EraseCard(bool flag) { return card_ ? GuardedOperation("ReaderCardPair::EraseCard()", [&] { return card_->EraseCard(flag); })
                 : ERR_CARD_NOT_PRESENT; }
CardContainerRecord* ReaderCardPair::FindContainerOfPrivateKey(const CardPrivateKeyRecord* key)
{
    return card_ ? card_->FindContainerOfPrivateKey(key) : nullptr;
}
CardContainerRecord* ReaderCardPair::FindContainerOfPublicKey(const CardPublicKeyRecord* key)
{
    return card_ ? card_->FindContainerOfPublicKey(key) : nullptr;
}
CardContainerRecord* ReaderCardPair::FindContainerOfCertificate(const CardCertificateRecord* certificate)
{
    return card_ ? card_->FindContainerOfCertificate(certificate) : nullptr;
}
// This and the following Find methods that fill an array return -1 without a card instead of
// ERR_CARD_NOT_PRESENT, so their callers have to test for that value.
int32_t ReaderCardPair::FindPublicKeys(const CardContainerRecord* c, uint32_t capacity, CardPublicKeyRecord** found)
{
    return card_ ? card_->FindPublicKeys(c, capacity, found) : -1;
}
int32_t ReaderCardPair::FindPrivateKeys(const CardContainerRecord* c, uint32_t capacity, CardPrivateKeyRecord** found)
{
    return card_ ? card_->FindPrivateKeys(c, capacity, found) : -1;
}
int32_t ReaderCardPair::FindCertificates(const CardContainerRecord* c, uint32_t capacity,
                                         CardCertificateRecord** found)
{
    return card_ ? card_->FindCertificates(c, capacity, found) : -1;
}
int32_t ReaderCardPair::FindCertificateRequests(const CardContainerRecord* c, uint32_t capacity,
                                                CardFileStorageRecord** found)
{
    return card_ ? card_->FindCertificateRequests(c, capacity, found) : -1;
}
int32_t ReaderCardPair::FindFileStorages(const CardContainerRecord* c, uint32_t capacity,
                                         CardFileStorageRecord** found)
{
    return card_ ? card_->FindFileStorages(c, capacity, found) : -1;
}
CardPublicKeyRecord* ReaderCardPair::FindPublicKeyOfCertificate(CardCertificateRecord* certificate)
{
    return card_ ? card_->FindPublicKeyOfCertificate(certificate) : nullptr;
}
CardPublicKeyRecord* ReaderCardPair::FindPublicKeyOfPrivateKey(const CardPrivateKeyRecord* key)
{
    return card_ ? card_->FindPublicKeyOfPrivateKey(key) : nullptr;
}
CardPrivateKeyRecord* ReaderCardPair::FindPrivateKeyOfPublicKey(const CardPublicKeyRecord* key)
{
    return card_ ? card_->FindPrivateKeyOfPublicKey(key) : nullptr;
}
CardCertificateRecord* ReaderCardPair::FindCertificateOfPublicKey(CardPublicKeyRecord* key)
{
    return card_ ? card_->FindCertificateOfPublicKey(key) : nullptr;
}
int32_t ReaderCardPair::GetKeyPairRecords(const CardContainerRecord* container, uint32_t usage,
                                          CardPublicKeyRecord** publicKey, CardPrivateKeyRecord** privateKey)
{
    return card_ ? GuardedOperation("ReaderCardPair::GetKeyPairRecords()", [&] { return card_->GetKeyPairRecords(container, usage, publicKey, privateKey); })
                 : ERR_CARD_NOT_PRESENT;
}
// The code goes to the card object only; pinCache_ is neither read nor written here.
int32_t ReaderCardPair::Login(uint32_t type, const uint8_t* code, uint32_t length, uint32_t flag)
{
    return card_ ? GuardedOperation("ReaderCardPair::Login()", [&] { return card_->Login(type, code, length, flag); })
                 : ERR_CARD_NOT_PRESENT;
}
int32_t ReaderCardPair::Logout() { return card_ ? GuardedOperation("ReaderCardPair::Logout()", [&] { return card_->Logout(); })
                 : ERR_CARD_NOT_PRESENT; }
int32_t ReaderCardPair::InitAuthCode(uint32_t type, const uint8_t* code, uint32_t length)
{
    return card_ ? GuardedOperation("ReaderCardPair::InitAuthCode()", [&] { return card_->InitAuthCode(type, code, length); })
                 : ERR_CARD_NOT_PRESENT;
}
int32_t ReaderCardPair::UnblockAuthCode(uint32_t type, const uint8_t* puk, uint32_t pukLength, const uint8_t* code,
                                        uint32_t codeLength, bool onlyIfBlocked)
{
    return card_ ? GuardedOperation("ReaderCardPair::UnblockAuthCode()", [&] { return card_->UnblockAuthCode(type, puk, pukLength, code, codeLength, onlyIfBlocked); })
                 : ERR_CARD_NOT_PRESENT;
}
int32_t ReaderCardPair::ChangeAuthCode(uint32_t type, const uint8_t* oldCode, uint32_t oldLength,
                                       const uint8_t* newCode, uint32_t newLength)
{
    return card_ ? GuardedOperation("ReaderCardPair::ChangeAuthCode()", [&] { return card_->ChangeAuthCode(type, oldCode, oldLength, newCode, newLength); })
                 : ERR_CARD_NOT_PRESENT;
}
int32_t ReaderCardPair::ResetAuthCode(uint32_t type, const uint8_t* puk, uint32_t pukLength, const uint8_t* newCode,
                                      uint32_t newLength)
{
    return card_ ? GuardedOperation("ReaderCardPair::ResetAuthCode()", [&] { return card_->ResetAuthCode(type, puk, pukLength, newCode, newLength); })
                 : ERR_CARD_NOT_PRESENT;
}
int32_t ReaderCardPair::DeactivateAuthCode(uint32_t type)
{
    return card_ ? GuardedOperation("ReaderCardPair::DeactivateAuthCode()", [&] { return card_->DeactivateAuthCode(type); })
                 : ERR_CARD_NOT_PRESENT;
}
// The receiving card is the one whose CopyCachedData is called, with the source as argument;
// CopyCachedDataTo swaps the two roles. Both pairs need a card, otherwise nothing is copied and
// the result is false.
bool ReaderCardPair::CopyCachedDataFrom(ReaderCardPair* other)
{
    if (!card_ || other == nullptr || !other->card_)
        return false;
    return card_->CopyCachedData(other->card_.get());
}
bool ReaderCardPair::CopyCachedDataTo(ReaderCardPair* other)
{
    if (!card_ || other == nullptr || !other->card_)
        return false;
    return other->card_->CopyCachedData(card_.get());
}
int32_t ReaderCardPair::GetFreeEsignSlotCount(uint8_t keyType, uint32_t* counts)
{
    return card_ ? GuardedOperation("ReaderCardPair::GetFreeEsignSlotCount()", [&] { return card_->GetFreeEsignSlotCount(keyType, counts); })
                 : ERR_CARD_NOT_PRESENT;
}

// Bit 0x04 in common.flags marks the default container. It is first removed from the records that
// carry it and then set on the chosen one, so the old and the new default are not marked at the
// same time. If an update fails in between, the method stops, and the card may be left without a
// default.
int32_t ReaderCardPair::SetDefaultContainer(CardContainerRecord* container)
{
    if (container == nullptr)
        return ERR_INVALID_PARAMETER;
    if (!card_)
        return ERR_CARD_NOT_PRESENT;
    // Open is paired with the single Close at the end. From here on errors travel through result
    // instead of an early return, because a return in between would leave the card open.
    int32_t result = card_->Open();
    if (result != OK)
        return result;
    List<CardContainerRecord>* containers = card_->GetContainerList(false);
    if (containers != nullptr) {
        uint32_t id = 0;
        // Testing result in the condition ends the loop at the first failed update and keeps that
        // error for the caller.
        for (CardContainerRecord* record = containers->GetFirst(&id); record != nullptr && result == OK;
             record = containers->GetNext(&id)) {
            // Flags 0x05 become 0x01 here, and records with number 0 are skipped. The chosen
            // container is not exempt: if it is already the default, its bit is cleared and then
            // set again.
            if (record->recordNumber != 0 && (record->common.flags & 0x04))
                result = card_->UpdateContainer(record, record->common.flags & ~0x04u);
        }
    }
    // A missing container list is not an error; the bit is then set without clearing others first.
    if (result == OK)
        result = card_->UpdateContainer(container, container->common.flags | 0x04);
    card_->Close();
    return result;
}

} // namespace Core
} // namespace Tarnel
