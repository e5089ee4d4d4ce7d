// eSign key slots of the 3.5 eSign and 3.7 profiles: which slots are free,
// generation of a key pair into a free slot, and (3.5 eSign) termination of
// a slot's key. A slot's key lives in the qualified-signature application
// 3F00/0604; the pair's two metadata records live in the ordinary record
// files and carry the slot's object ids.
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <vector>

#include "common/CoreExceptions.h"
#include "common/CoreResult.h"
#include "core/AuditLogRecord.h"
#include "core/CoreLog.h"
#include "core/EccPublicKey.h"
#include "core/EsignKeySlot.h"
#include "core/KeyPairRequest.h"
#include "core/SecureMessagingWsc.h"
#include "core/StarcosCard.h"
#include "core/TlvObject.h"
#include "core/Wsc.h"
#include "platform/WinError.h"
#include "base/LogHex.h"
#include "profiles/ProfileTexts.h"

namespace Tarnel {
namespace Core {

namespace {

constexpr uint32_t kFlagPrivate = 0x02;
constexpr uint32_t kFlagKeyExchange = 0x08;
constexpr uint32_t kFlagSignature = 0x10;
constexpr uint32_t kFlagRsa2048 = 0x20;
constexpr uint32_t kFlagEsign = 0x80;
constexpr uint32_t kFlagQelApp = 0x100;
constexpr uint32_t kFlagEcc = 0x200;
constexpr uint32_t kFlagRsa4096 = 0x400;

// Life-cycle status of a terminated key: the slot may be generated again.
constexpr uint8_t kSlotFree = 0x0C;

// The default "Key pair" label of the configured language, as UTF-8.
const char* KeyPairWord()
{
    static const char* const words[] = {"Key pair", "Kl\xC3\xAD\xC4\x8D\x6F\x76\xC3\xBD p\xC3\xA1r",
                                        "K\xC4\xBE\xC3\xBA\xC4\x8D\x6F\x76\xC3\xBD p\xC3\xA1r"};
    return words[WordLanguage()];
}

bool SetNumberedLabel(CardRecord* record, uint8_t number)
{
    char label[96];
    std::snprintf(label, sizeof(label), "%s #%d", KeyPairWord(), static_cast<int>(number));
    return record->SetLabel(label);
}

template <typename T>
void RemoveFromList(List<T>* list, T* record)
{
    if (list == nullptr || record == nullptr)
        return;
    const uint32_t id = list->FindIdByRecord(record);
    if (id != 0)
        list->Remove(id);
}

} // namespace

// ---------------------------------------------------------------------------
// Free slots

const std::vector<EsignKeySlot>& StarcosCard::GetEsignKeySlots(uint8_t keyType)
{
    if (cardType_ == CardTypeStarcos35eSIGN)
        return Starcos35eSignKeySlots(keyType);
    if (cardType_ == CardTypeStarcos37)
        return Starcos37KeySlots(keyType);
    return EmptyEsignKeySlots();
}

int32_t StarcosCard::getFreeEsignKeyPair(const std::vector<EsignKeySlot>& candidates,
                                         std::vector<EsignKeySlot>* freeSlots, uint32_t wantedCount)
{
    if (cardType_ == CardTypeStarcos35eSIGN)
        return FreeEsignSlots35(candidates, freeSlots, wantedCount);
    if (cardType_ == CardTypeStarcos37)
        return FreeEsignSlots37(candidates, freeSlots, wantedCount);
    return Card::getFreeEsignKeyPair(candidates, freeSlots, wantedCount);
}

// 3.5 eSign: the card's key descriptions decide; a slot is free while the
// life-cycle status (8A, the third data object of its description) is 0C.
int32_t StarcosCard::FreeEsignSlots35(const std::vector<EsignKeySlot>& candidates,
                                      std::vector<EsignKeySlot>* freeSlots, uint32_t wantedCount)
{
    CoreLogInfo(GetCoreLogTarget(), "Starcos35eSignCard::getFreeEsignKeyPairList(%u)", wantedCount);
    if (freeSlots == nullptr) {
        CoreLogError(GetCoreLogTarget(), "Starcos35eSignCard::getFreeEsignKeyPairList() => %d", ERR_INVALID_PARAMETER);
        return ERR_INVALID_PARAMETER;
    }
    freeSlots->clear();
    Open();
    int32_t lastWsc = 0;
    int32_t result = SelectPath({0x3F00, 0x0604, 0x0013}, 0);
    for (size_t i = 0; result == OK && i < candidates.size(); ++i) {
        if (wantedCount != 0 && freeSlots->size() >= wantedCount)
            break;
        uint8_t record[256];
        int32_t length = 255;
        lastWsc = wsc_->ReadRecord(candidates[i].recordNumber, 0xFF, record, &length);
        if (lastWsc != 0) {
            Wsc::CoreLogResult(lastWsc, "Wsc::ReadRecord()");
            result = ERR_SCARD_FCE_FAILED;
            break;
        }
        try {
            uint32_t offset = 0;
            uint32_t consumed = 0;
            for (int skip = 0; skip < 2; ++skip) {
                TlvObject skipped(record + offset, static_cast<uint32_t>(length) - offset, &consumed);
                offset += consumed;
            }
            TlvObject status(record + offset, static_cast<uint32_t>(length) - offset, &consumed);
            if (!status.HasTag(0x8A) || status.GetValue().size() != 1)
                result = ERR_CARD_DATA_INVALID;
            else if (status.GetValue()[0] == kSlotFree)
                freeSlots->push_back(candidates[i]);
        } catch (const TarnelCoreException& error) {
            CoreLogError(GetCoreLogTarget(),
                         "Starcos35eSignCard::getFreeEsignKeyPairList() : TarnelCoreException caught (Error number: "
                         "%d, Error description: %ls, Error message: %ls)",
                         static_cast<int>(error.GetErrorNumber()), error.GetErrorDescription().c_str(), error.GetErrorMessage().c_str());
            result = ERR_CARD_DATA_INVALID;
        }
    }
    if (result != OK)
        freeSlots->clear();
    Close();
    StoreLastError(lastWsc);
    CoreLogAtLevel(GetCoreLogTarget(), CoreResultLogLevel(result), "Starcos35eSignCard::getFreeEsignKeyPairList() => %d",
                   result);
    return result;
}

// 3.7: the cached records decide; a slot is free while no eSign key record
// carries its object ids.
int32_t StarcosCard::FreeEsignSlots37(const std::vector<EsignKeySlot>& candidates,
                                      std::vector<EsignKeySlot>* freeSlots, uint32_t wantedCount)
{
    CoreLogInfo(GetCoreLogTarget(), "Starcos37Card::getFreeEsignKeyPair()");
    int32_t result = OK;
    List<CardPrivateKeyRecord>* privateKeys = nullptr;
    List<CardPublicKeyRecord>* publicKeys = nullptr;
    if (freeSlots == nullptr)
        result = ERR_INVALID_PARAMETER;
    else if ((privateKeys = GetPrivateKeyList(false)) == nullptr || (publicKeys = GetPublicKeyList(false)) == nullptr)
        result = ERR_OPERATION_FAILED;
    if (freeSlots != nullptr)
        freeSlots->clear();
    for (size_t i = 0; result == OK && i < candidates.size(); ++i) {
        if (wantedCount != 0 && freeSlots->size() >= wantedCount)
            break;
        const EsignKeySlot& slot = candidates[i];
        bool used = false;
        uint32_t id = 0;
        for (CardPrivateKeyRecord* key = privateKeys->GetFirst(&id); key != nullptr && !used;
             key = privateKeys->GetNext(&id))
            used = (key->common.flags & kFlagEsign) && key->GetObjectId() == slot.privateKeyId;
        for (CardPublicKeyRecord* key = publicKeys->GetFirst(&id); key != nullptr && !used;
             key = publicKeys->GetNext(&id))
            used = (key->common.flags & kFlagEsign) && key->GetObjectId() == slot.publicKeyId;
        if (!used)
            freeSlots->push_back(slot);
    }
    CoreLogAtLevel(GetCoreLogTarget(), CoreResultLogLevel(result), "Starcos37Card::getFreeEsignKeyPair() => %d",
                   result);
    return result;
}

// ---------------------------------------------------------------------------
// Generation into a slot

int32_t StarcosCard::GenerateKeyPairEsign(CardContainerRecord* container, uint32_t flags,
                                          CardPrivateKeyRecord** privateKey, CardPublicKeyRecord** publicKey,
                                          const RsaPrivateKeyData* keyToImport)
{
    CoreLogInfo(GetCoreLogTarget(), "%s::GenerateKeyPairEsign(0x%X, 0x%X, 0x%X, 0x%X, 0x%X)%s", ClassName(),
                Hex(container), flags, Hex(privateKey), Hex(publicKey), Hex(keyToImport),
                keyToImport != nullptr ? " - IMPORT" : "");
    return GenerateEsignPair(container, flags, privateKey, publicKey, keyToImport != nullptr, -1);
}

int32_t StarcosCard::GenerateKeyPairEsign(CardContainerRecord* container, uint32_t flags,
                                          CardPrivateKeyRecord** privateKey, CardPublicKeyRecord** publicKey,
                                          const KeyPairRequest& request)
{
    const bool import = !request.IsOnCardGeneration();
    CoreLogInfo(GetCoreLogTarget(), "%s::GenerateKeyPairEsign(0x%X, 0x%X, 0x%X, 0x%X, 0x%X)%s (ECC version)",
                ClassName(), Hex(container), flags, Hex(privateKey), Hex(publicKey), Hex(&request),
                import ? " - IMPORT" : "");
    const uint32_t kind = request.GetKind();
    return GenerateEsignPair(container, flags, privateKey, publicKey, import,
                             kind <= 0xFF ? static_cast<int>(kind) : 0x100);
}

// curve: -1 for the RSA form, else the request's curve code.
int32_t StarcosCard::GenerateEsignPair(CardContainerRecord* container, uint32_t flags,
                                       CardPrivateKeyRecord** privateKey, CardPublicKeyRecord** publicKey,
                                       bool hasKeyMaterial, int curve)
{
    const bool ecc = curve >= 0;
    int32_t result = OK;
    int32_t lastWsc = 0;
    CardPrivateKeyRecord* madePrivate = nullptr;
    CardPublicKeyRecord* madePublic = nullptr;
    List<CardPrivateKeyRecord>* privateKeys = nullptr;
    List<CardPublicKeyRecord>* publicKeys = nullptr;

    // Arguments and flags.
    if (cardType_ != CardTypeStarcos35eSIGN && cardType_ != CardTypeStarcos37) {
        result = ERR_NOT_SUPPORTED;
    } else if (container == nullptr || privateKey == nullptr || publicKey == nullptr || hasKeyMaterial ||
               !(flags & kFlagEsign) || !(flags & kFlagSignature) || (flags & (kFlagQelApp | kFlagKeyExchange))) {
        result = ERR_INVALID_PARAMETER;
    } else if (cardType_ == CardTypeStarcos35eSIGN) {
        if (ecc || !(flags & kFlagRsa2048))
            result = ERR_INVALID_PARAMETER;
    } else if (ecc) {
        if (!(flags & kFlagEcc) || (flags & kFlagRsa2048))
            result = ERR_INVALID_PARAMETER;
    } else if (!(flags & (kFlagRsa2048 | kFlagRsa4096))) {
        result = ERR_INVALID_PARAMETER;
    }
    if (result == OK && !IsOpen())
        result = ERR_CARD_NOT_OPEN;
    if (result == OK && ecc && (curve > 0xFF || FindCurveByCode(static_cast<uint8_t>(curve)) == nullptr)) {
        CoreLogError(GetCoreLogTarget(), "Unknown curve type specified.");
        result = ERR_INVALID_PARAMETER;
    }
    if (result == OK &&
        ((privateKeys = GetPrivateKeyList(false)) == nullptr || (publicKeys = GetPublicKeyList(false)) == nullptr))
        result = ERR_OPERATION_FAILED;
    if (result == OK && cardType_ == CardTypeStarcos37)
        result = Authenticate();

    // Record numbers, the set id and a free slot. The records are built
    // apart and join the cached lists once they are on the card.
    CardPrivateKeyRecord privateRecord(this);
    CardPublicKeyRecord publicRecord(this);
    privateRecord.common.cardType = publicRecord.common.cardType = cardType_;
    uint32_t setId = 0;
    if (result == OK)
        result = GetFreeMetaDataPrivateKeyRecordId(&privateRecord.recordNumber, 0);
    if (result == OK)
        result = GetFreeMetaDataPublicKeyRecordId(&publicRecord.recordNumber, 1);
    if (result == OK)
        result = GetActualSetId(&setId, 1);
    if (result == OK && cardType_ == CardTypeStarcos37) {
        ReadPublicKeyList(0);
        ReadPrivateKeyList(0);
    }
    const uint8_t slotType = cardType_ == CardTypeStarcos35eSIGN ? kEsignKeyTypeRsa2048
                             : ecc                               ? kEsignKeyTypeEcc
                             : (flags & kFlagRsa4096)            ? kEsignKeyTypeRsa4096
                                                                 : kEsignKeyTypeRsa2048;
    uint8_t keyNumber = 0;
    uint32_t privateId = 0;
    uint32_t publicId = 0;
    uint32_t accessClass = 0;
    if (result == OK)
        result = Card::getFreeEsignKeyPair(GetEsignKeySlots(slotType), &keyNumber, &privateId, &publicId,
                                           &accessClass);

    // The two records.
    if (result == OK) {
        const uint32_t keyLength = ecc ? 96 : (cardType_ == CardTypeStarcos37 && (flags & kFlagRsa4096)) ? 512 : 256;
        if (!SetNumberedLabel(&privateRecord, privateRecord.recordNumber) ||
            !SetNumberedLabel(&publicRecord, publicRecord.recordNumber))
            result = ERR_INVALID_PARAMETER;
        privateRecord.SetObjectId(privateId);
        publicRecord.SetObjectId(publicId);
        privateRecord.common.flags = flags | kFlagPrivate;
        publicRecord.common.flags = flags;
        privateRecord.SetCreationTimeNow();
        std::memcpy(publicRecord.common.creationTime, privateRecord.common.creationTime,
                    sizeof(publicRecord.common.creationTime));
        privateRecord.common.accessClass = publicRecord.common.accessClass = static_cast<uint8_t>(accessClass);
        privateRecord.SetContainerId(container->GetObjectId());
        publicRecord.SetContainerId(container->GetObjectId());
        const uint8_t privatePath[4] = {0x06, 0x04, static_cast<uint8_t>(privateId >> 8),
                                        static_cast<uint8_t>(privateId)};
        const uint8_t publicPath[6] = {0x06, 0x04, static_cast<uint8_t>(publicId >> 8), static_cast<uint8_t>(publicId),
                                       0x00, 0x00};
        std::memcpy(privateRecord.dataPath, privatePath, sizeof(privatePath));
        std::memcpy(publicRecord.dataPath, publicPath, sizeof(publicPath));
        privateRecord.SetSetId(setId);
        publicRecord.SetSetId(setId);
        privateRecord.keyLength = publicRecord.keyLength = keyLength;
        if (ecc) {
            privateRecord.curveId = publicRecord.curveId = static_cast<uint8_t>(curve);
        } else {
            publicRecord.exponentLength = 3;
        }
    }

    // Onto the card and into the lists.
    if (result == OK)
        result = WriteMetaDataPrivateKey(&privateRecord, 0);
    if (result == OK) {
        result = WriteMetaDataPublicKey(&publicRecord, 1);
        if (result != OK)
            DeleteMetaDataPrivateKey(&privateRecord, 0);
    }
    if (result == OK) {
        const uint32_t privateEntry = privateKeys->Add(privateRecord);
        const uint32_t publicEntry = publicKeys->Add(publicRecord);
        madePrivate = privateEntry != 0 ? privateKeys->GetById(privateEntry) : nullptr;
        madePublic = publicEntry != 0 ? publicKeys->GetById(publicEntry) : nullptr;
        if (madePrivate == nullptr || madePublic == nullptr) {
            result = ERR_NO_MEMORY;
            if (DeleteMetaDataPublicKey(&publicRecord, 0) == OK)
                DeleteMetaDataPrivateKey(&privateRecord, 0);
        }
    }

    // The card generates the key in the slot.
    bool exportFailed = false;
    if (result == OK) {
        result = GenerateInEsignSlot(keyNumber, flags, &lastWsc);
        if (result == OK) {
            result = ExportCardPublicKey(madePublic, 0);
            exportFailed = result != OK;
        }
        if (result != OK) {
            bool recordsMayGo = true;
            if (exportFailed && cardType_ == CardTypeStarcos35eSIGN)
                recordsMayGo = TerminateEsignKey(keyNumber) == OK;
            if (recordsMayGo && DeleteMetaDataPublicKey(madePublic, 0) == OK)
                DeleteMetaDataPrivateKey(madePrivate, 0);
        }
    }
    if (result == OK && cardType_ == CardTypeStarcos37) {
        AppendAuditLogRecord(AuditLog::CreateKeyGenerationRecord(
            0, 0, static_cast<uint16_t>(privateId), static_cast<uint16_t>(setId), madePrivate->common.creationTime));
    }
    if (result == OK) {
        *privateKey = madePrivate;
        *publicKey = madePublic;
    } else {
        RemoveFromList(privateKeys, madePrivate);
        RemoveFromList(publicKeys, madePublic);
        madePrivate = nullptr;
        madePublic = nullptr;
    }

    if (cardType_ == CardTypeStarcos35eSIGN) {
        if (auto* secure = dynamic_cast<SecureMessagingWscBase*>(wsc_.get()))
            secure->DropSession();
    }
    StoreLastError(lastWsc);
    CoreLogAtLevel(GetCoreLogTarget(), CoreResultLogLevel(result),
                   "%s::GenerateKeyPairEsign() => %d, *privateKeyRecord=0x%X, *publicKeyRecord=0x%X", ClassName(),
                   result, Hex(madePrivate), Hex(madePublic));
    return result;
}

// Secure messaging (3.5 eSign), the eSign application and the commands that
// make the card generate the slot's key.
int32_t StarcosCard::GenerateInEsignSlot(uint8_t keyNumber, uint32_t flags, int32_t* lastWscResult)
{
    if (cardType_ == CardTypeStarcos35eSIGN) {
        auto* secure = dynamic_cast<SecureMessagingWscBase*>(wsc_.get());
        *lastWscResult = secure != nullptr ? secure->Authenticate() : qelwin::SCARD_E_UNSUPPORTED_FEATURE;
        if (*lastWscResult != 0) {
            Wsc::CoreLogResult(*lastWscResult, "Wsc::Authenticate()");
            return ERR_SCARD_FCE_FAILED;
        }
    }
    int32_t result = SelectDfPath({0x3F00, 0x0604}, 0);
    if (result != OK)
        return result;
    const uint8_t keyRef[] = {0x84, 0x03, 0x80, keyNumber, 0x00, 0x89, 0x02, 0x43, 0x10};
    const uint32_t keyRefLength = (flags & kFlagEcc) && cardType_ == CardTypeStarcos37 ? 9 : 5;
    *lastWscResult = wsc_->Mse(0x41, 0xB6, keyRef, keyRefLength);
    if (!CommandOk(*lastWscResult, "Wsc::Mse()"))
        return ERR_SCARD_FCE_FAILED;
    uint8_t p1 = 0xC4;
    if (cardType_ == CardTypeStarcos35eSIGN) {
        const uint8_t exportKey[] = {0x84, 0x03, 0x00, 0x39, 0x00};
        *lastWscResult = wsc_->Mse(0x41, 0xA4, exportKey, sizeof(exportKey));
        if (!CommandOk(*lastWscResult, "Wsc::Mse()"))
            return ERR_SCARD_FCE_FAILED;
        p1 = 0x02;
    }
    *lastWscResult = wsc_->GenerateAsymKeyPair(p1, 0x00);
    if (!CommandOk(*lastWscResult, "Wsc::GenerateAsymKeyPair("))
        return ERR_SCARD_FCE_FAILED;
    return OK;
}

// ---------------------------------------------------------------------------
// Termination (3.5 eSign)

int32_t StarcosCard::TerminateEsignKey(uint8_t keyNumber)
{
    CoreLogInfo(GetCoreLogTarget(), "%s::TerminateEsignKey(0x%X)", ClassName(), keyNumber);
    int32_t result = OK;
    int32_t wscResult = 0;
    if (cardType_ != CardTypeStarcos35eSIGN)
        result = ERR_NOT_SUPPORTED;
    else if (openCounter_ <= 0)
        result = ERR_CARD_NOT_OPEN;
    else
        result = SelectDfPath({0x3F00, 0x0604}, 0);
    if (result == OK) {
        wscResult = wsc_->TerminateEsignKey(keyNumber);
        if (wscResult != 0) {
            Wsc::CoreLogResult(wscResult, "Wsc::TerminateEsignKey()");
            result = RefusalResult(wscResult);
        }
        StoreLastError(wscResult);
    }
    CoreLogAtLevel(GetCoreLogTarget(), CoreResultLogLevel(result), "%s::TerminateEsignKey() => %d", ClassName(),
                   result);
    return result;
}

int32_t StarcosCard::TerminateEsignKey(const CardPrivateKeyRecord* record)
{
    return TerminateEsignKeyOf(record, record != nullptr ? record->GetObjectId() : 0, false);
}

int32_t StarcosCard::TerminateEsignKey(const CardPublicKeyRecord* record)
{
    return TerminateEsignKeyOf(record, record != nullptr ? record->GetObjectId() : 0, true);
}

// The record forms: the slot whose private (or public) key id is the
// record's object id, terminated by its key number.
int32_t StarcosCard::TerminateEsignKeyOf(const void* record, uint32_t objectId, bool publicKey)
{
    CoreLogInfo(GetCoreLogTarget(), "%s::TerminateEsignKey(%p)", ClassName(), record);
    int32_t result = ERR_INVALID_PARAMETER;
    if (cardType_ != CardTypeStarcos35eSIGN) {
        result = ERR_NOT_SUPPORTED;
    } else if (record != nullptr) {
        const std::vector<EsignKeySlot>& slots = Starcos35eSignKeySlots(kEsignKeyTypeRsa2048);
        const EsignKeySlotMatch match = publicKey ? FindEsignKeySlotByPublicKeyId(slots, objectId)
                                                  : FindEsignKeySlotByPrivateKeyId(slots, objectId);
        if (match.found)
            result = TerminateEsignKey(match.slot.keyNumber);
    }
    CoreLogAtLevel(GetCoreLogTarget(), CoreResultLogLevel(result), "%s::TerminateEsignKey() => %d", ClassName(),
                   result);
    return result;
}

} // namespace Core
} // namespace Tarnel
