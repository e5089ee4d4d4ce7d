// Reading a card into the card object's caches: card information, client
// texts, card number, the record lists, and the cached getters.
#include <cstdio>
#include <cstring>
#include <cwchar>
#include <mutex>

#include <openssl/sha.h>
#include <openssl/x509.h>
#include <openssl/x509v3.h>

#include "common/CoreResult.h"
#include "core/AuditLogRecord.h"
#include "core/CACertStorage.h"
#include "core/ConfigCore.h"
#include "core/CoreLog.h"
#include "core/CoreTextConv.h"
#include "core/PinCache.h"
#include "core/Reader.h"
#include "core/ReaderCardPair.h"
#include "core/RecordFormat.h"
#include "core/SecureMessagingWsc.h"
#include "core/StarcosCard.h"
#include "core/Wsc.h"
#include "platform/TextConv.h"
#include "platform/WinError.h"
#include "platform/WinErrorExtra.h"

namespace Tarnel {
namespace Core {

using namespace qelwin;

namespace {

// Holds the two leading bytes of an information record plus up to 62 bytes of value.
// kMaxClientValue stays below that, so a client text accepted by its length byte lies wholly
// inside the buffer (2 + 61 = 63).
constexpr int32_t kInfoBuffer = 64;
constexpr size_t kMaxClientValue = 61;
constexpr uint8_t kUsedRecordPattern[4] = {0x04, 0x00, 0x02, 0x01};

// The value of an information record of at most `limit` bytes, cut at its
// length and terminated; 117 when it does not fit the field.
int32_t TakeValue(const uint8_t* record, char* field, size_t fieldSize, size_t limit)
{
    // Byte 1 of a record gives the length of the value, which starts at byte 2. The test against
    // fieldSize uses >= to keep one byte for the terminator: a 5-byte value fits a 6-byte field
    // but is refused for a 5-byte one.
    const size_t length = record[1];
    if (length > limit || length >= fieldSize)
        return ERR_CARD_DATA_INVALID;
    // Clearing the whole field terminates the value and also removes the tail of a longer earlier
    // one. A refused record returns before this point, so the field then keeps what it held.
    std::memset(field, 0, fieldSize);
    std::memcpy(field, record + 2, length);
    return OK;
}

} // namespace

// ---------------------------------------------------------------------------
// Card information

int32_t StarcosCard::readCardFsInfo()
{
    CoreLogInfo(GetCoreLogTarget(), "%s::readCardFsInfo()", ClassName());
    // Dropped before anything can fail: the loop overwrites cardInfo_ field by field, and a read
    // that stops half way must not pass for a complete one in ReadCardInfo or the getters.
    fsInfoRead_ = false;
    int32_t result = IsOpen() ? SelectPath(GetFileIdTable().fsInformationPath, 0) : ERR_CARD_NOT_OPEN;
    // Records 1 to 3 carry one-byte numbers, 4 to 7 texts. The text branches have no break of
    // their own; an error from TakeValue ends the loop through the result == OK condition.
    for (uint8_t number = 1; number <= 7 && result == OK; ++number) {
        uint8_t record[kInfoBuffer];
        int32_t length = sizeof(record);
        result = ReadRecordChecked(number, record, &length);
        if (result != OK)
            break;
        if (number <= 3) {
            // With an empty value, record[2] would not be part of the value at all, so a length of
            // 0 is an error here. Of a longer value only the first byte is used.
            if (record[1] < 1) {
                result = ERR_CARD_DATA_INVALID;
                break;
            }
            if (number == 1)
                cardInfo_.fsMajorVersion = record[2];
            else if (number == 2)
                cardInfo_.fsMinorVersion = record[2];
            else
                cardInfo_.fsCardFlag = record[2];
        } else if (number == 4) {
            // This is the number readAndCheckCardNumber32 later compares with the card in the
            // reader, so it has to come from the same record, 4, that LoadCardNumber32 reads.
            result = TakeValue(record, cardInfo_.cardNumber, sizeof(cardInfo_.cardNumber), 32);
        } else if (number == 5) {
            result = TakeValue(record, cardInfo_.fsText5, sizeof(cardInfo_.fsText5), 5);
        } else if (number == 6) {
            result = TakeValue(record, cardInfo_.fsText6, sizeof(cardInfo_.fsText6), 5);
        } else {
            result = TakeValue(record, cardInfo_.fsText7, sizeof(cardInfo_.fsText7), 10);
        }
    }
    if (result == OK)
        fsInfoRead_ = true;
    CoreLogAtLevel(GetCoreLogTarget(), CoreResultLogLevel(result), "%s::readCardFsInfo() => %d", ClassName(), result);
    return result;
}

int32_t StarcosCard::readCardClientInfo()
{
    CoreLogInfo(GetCoreLogTarget(), "%s::readCardClientInfo()", ClassName());
    // As in readCardFsInfo, the flag goes down first and comes back only when all three records
    // were taken over without an error.
    clientInfoRead_ = false;
    int32_t result = IsOpen() ? SelectPath(GetFileIdTable().clientInformationPath, 0) : ERR_CARD_NOT_OPEN;
    for (uint8_t number = 1; number <= 3 && result == OK; ++number) {
        uint8_t record[kInfoBuffer];
        int32_t length = sizeof(record);
        result = ReadRecordChecked(number, record, &length);
        if (result != OK)
            break;
        const size_t valueLength = record[1];
        if (valueLength > kMaxClientValue) {
            result = ERR_CARD_DATA_INVALID;
            break;
        }
        // The record number is also the index, so slots 1 to 3 are filled and slot 0 is left
        // alone.
        char* field = cardInfo_.clientInfo[number];
        const size_t fieldSize = sizeof(cardInfo_.clientInfo[number]);
        std::memset(field, 0, fieldSize);
        const std::string value(reinterpret_cast<const char*>(record + 2), valueLength);
        // Other card types have their bytes copied as they stand, without conversion.
        if (cardType_ != CardTypeStarcos30) {
            std::memcpy(field, value.data(), value.size());
            continue;
        }
        // Code page 1250 on 3.0 cards; a text that cannot be converted stays empty.
        const std::optional<std::string> utf8 = qelwin::CodePageToUtf8(value, 1250);
        // Not treated as an error: the field was cleared above, the remaining records are still
        // read and clientInfoRead_ can still become true.
        if (!utf8)
            continue;
        // The length has to be checked again because UTF-8 can be longer than the card's text: a
        // letter such as č takes one byte in code page 1250 and two in UTF-8. Equality is refused
        // too, which leaves room for the terminator.
        if (utf8->size() >= fieldSize) {
            result = ERR_CARD_DATA_INVALID;
            break;
        }
        std::memcpy(field, utf8->data(), utf8->size());
    }
    if (result == OK)
        clientInfoRead_ = true;
    CoreLogAtLevel(GetCoreLogTarget(), CoreResultLogLevel(result), "%s::readCardClientInfo() => %d", ClassName(),
                   result);
    return result;
}

CardNumberResult StarcosCard::LoadCardNumber32()
{
    CoreLogInfo(GetCoreLogTarget(), "LoadCardNumber32()");
    // Reads the number straight from the card and returns it by value, leaving cardInfo_
    // untouched, so that the caller still has the old number to compare with. It does not open the
    // card itself; the caller must have done so.
    if (openCounter_ == 0)
        return {ERR_CARD_NOT_OPEN, {}};
    int32_t result = SelectPath(GetFileIdTable().fsInformationPath, 0);
    if (result != OK)
        return {result, {}};
    uint8_t record[kInfoBuffer];
    int32_t length = sizeof(record);
    result = ReadRecordChecked(4, record, &length);
    if (result != OK)
        return {result, {}};
    return {OK, std::vector<uint8_t>(record + 2, record + 2 + record[1])};
}

int32_t StarcosCard::readAndCheckCardNumber32(uint8_t* cardChanged)
{
    // Without an earlier readCardFsInfo there is no known number to compare with, so the card
    // counts as unchanged and is not accessed.
    if (!fsInfoRead_) {
        *cardChanged = 0;
        return OK;
    }
    CoreLogInfo(GetCoreLogTarget(), "%s::readAndCheckCardNumber32(%d)", ClassName(), *cardChanged);
    const CardNumberResult loaded = LoadCardNumber32();
    // On a failed read *cardChanged keeps the caller's value, so it means something only when the
    // result is OK.
    if (loaded.result != OK) {
        CoreLogError(GetCoreLogTarget(), "%s::readAndCheckCardNumber32() => %d", ClassName(), loaded.result);
        return loaded.result;
    }
    // Numbers are compared by their actual length, not as 32-byte blocks.
    const size_t known = strnlen(cardInfo_.cardNumber, 32);
    // The sizes are compared first, so memcmp runs only over bytes both sides have. A known "1234"
    // and a loaded "12345" differ by size alone; two empty numbers count as the same.
    const bool same =
        loaded.number.size() == known && std::memcmp(loaded.number.data(), cardInfo_.cardNumber, known) == 0;
    // On 3.7 an equal number does not reset the flag: a caller that passes 1 gets 1 back.
    // ReadCardInfo starts with 0, so there an equal number means unchanged on every type.
    if (!same)
        *cardChanged = 1;
    else if (cardType_ != CardTypeStarcos37)
        *cardChanged = 0;
    CoreLogInfo(GetCoreLogTarget(), "%s::readAndCheckCardNumber32() => %d, cardChanged=%d", ClassName(), OK,
                *cardChanged);
    return OK;
}

void StarcosCard::ComputeLengthLimits()
{
    CardInfo& info = cardInfo_;
    // Works on the limits already in cardInfo_, which ReadCardInfo has just reset from the
    // profile, and on the PIN policy. It yields effectiveMinPinLength, which also takes the
    // configured minimum into account and is kept apart from the card's own minPinLength.
    const uint32_t configured = GetConfigCore().GetMinPinLength();
    auto clamp = [](uint32_t value) { return value < 4 ? 4u : value > 12 ? 12u : value; };
    uint32_t base = info.minPinLength;
    // On 3.7 the policy entries replace the profile limits, entry 1 for the PIN and entry 2 for
    // the PUK. Each value is taken on its own and only within 4 to 12, so a policy value of 0
    // leaves the profile's limit in place.
    if (cardType_ == CardTypeStarcos37) {
        auto inRange = [](uint32_t value) { return value >= 4 && value <= 12; };
        if (inRange(info.pinPolicy[2].minLength))
            info.minPukLength = info.pinPolicy[2].minLength;
        if (inRange(info.pinPolicy[2].maxLength))
            info.maxPukLength = info.pinPolicy[2].maxLength;
        if (inRange(info.pinPolicy[1].minLength))
            info.minPinLength = info.pinPolicy[1].minLength;
        if (inRange(info.pinPolicy[1].maxLength))
            info.maxPinLength = info.pinPolicy[1].maxLength;
        base = info.minPinLength;
    } else {
        // On the other types the policy can only raise the minimum, and never above the maximum.
        // With a profile range of 4 to 8, a valid policy minimum of 6 gives 6, and one of 10 gives
        // 8.
        uint32_t h = info.minPinLength;
        if (info.pinPolicyValid && info.pinPolicy[1].minLength > h)
            h = info.pinPolicy[1].minLength;
        if (h > info.maxPinLength)
            h = info.maxPinLength;
        if (h >= 4 && h <= 12)
            info.minPinLength = h;
        base = h;
    }
    // The stricter of card and configuration wins, but the maximum PIN length caps it, as
    // otherwise no PIN could satisfy both. With base 6 and maximum 8, a configured 5 gives 6 and a
    // configured 10 gives 8. The last step keeps the result within 4 to 12.
    uint32_t effective = base > configured ? base : configured;
    if (effective > info.maxPinLength)
        effective = info.maxPinLength;
    info.effectiveMinPinLength = clamp(effective);
}

int32_t StarcosCard::ReadCardInfo()
{
    CoreLogInfo(GetCoreLogTarget(), "%s::ReadCardInfo()", ClassName());
    int32_t result = OK;
    // Needs an open card. The steps run in a fixed order: reset from the profile, check that it is
    // still the same card, PIN state, then client and file system information if not yet cached.
    // After the first error the remaining card reads are skipped.
    if (!IsOpen())
        result = ERR_CARD_NOT_OPEN;
    if (result == OK) {
        // These fields are set again on every call, even when the rest is cached. The length
        // limits fall back to the profile's values here, which is why they must be computed again
        // further down.
        std::snprintf(cardInfo_.cardName, sizeof(cardInfo_.cardName), "%s", profile_.cardName);
        cardInfo_.flags = 0;
        cardInfo_.freeMemory = 0;
        cardInfo_.totalMemory = profile_.totalMemory;
        // The profile's array counts from 0 while authCodeMaxTries is indexed by code number, so
        // maxTries[0] belongs to code 1.
        for (int i = 1; i <= 3; ++i)
            cardInfo_.authCodeMaxTries[i] = profile_.maxTries[i - 1];
        cardInfo_.maxPinLength = cardInfo_.maxPukLength = profile_.maxPinLength;
        cardInfo_.minPinLength = cardInfo_.minPukLength = profile_.minPinLength;
        result = UpdateFreeSpace();
    }
    // A card object read before: is it still the same card?
    const bool readBefore = clientInfoRead_ || fsInfoRead_ || (cardType_ == CardTypeStarcos37 && pinPolicyRead_);
    if (result == OK && readBefore && pair_ != nullptr && pair_->GetReader() != nullptr) {
        const SCARD_READERSTATEA* state = pair_->GetReader()->GetReaderState(true);
        const uint32_t current = CardTypeFromReaderState(state);
        // A different card type is an error rather than a reason to read again, because this
        // object's profile and file paths belong to the old type. Without a reader state no such
        // conclusion is drawn.
        if (state != nullptr && current != pair_->GetCardType()) {
            CoreLogError(GetCoreLogTarget(), "Changing the type of card: %s => %s", CardTypeName(pair_->GetCardType()),
                         CardTypeName(current));
            result = ERR_OPERATION_FAILED;
        }
    }
    if (result == OK && readBefore) {
        uint8_t changed = 0;
        result = readAndCheckCardNumber32(&changed);
        // PINs cached for the previous card must not be used with the new one, so that cache is
        // emptied along with the data flags. This has to come before the tests of the flags below,
        // which decide what is read again.
        if (result == OK && changed) {
            if (pair_ != nullptr && pair_->GetPinCache() != nullptr)
                pair_->GetPinCache()->Clear();
            InvalidateCardData();
        }
    }
    if (!IsEsign()) {
        if (result == OK)
            result = readCardPinInfo();
    } else {
        if (result == OK)
            result = readCardPinInfo();
        if (result == OK)
            result = readCardPinOperationStatus();
        // This type reads its policy on every call, unlike 3.7 below, which reads it only while
        // pinPolicyRead_ is false.
        if (cardType_ == CardTypeStarcos35eSIGN) {
            if (result == OK)
                result = readCardPinPolicy();
            ComputeLengthLimits();
        }
        // authCodeInitialized[1] is tested again after CombineEsignPinState, so that the pending
        // operation is updated according to the state that call leaves behind.
        if (result == OK && cardInfo_.authCodeInitialized[1] == 1) {
            CombineEsignPinState();
            if (cardInfo_.authCodeInitialized[1] == 1 && cardInfo_.pinOperationPending[1])
                updatePinOperationStatus(1, 2, 0);
        }
        if (result == OK && cardInfo_.pinOperationPending[2] && cardInfo_.authCodeBlocked[1])
            updatePinOperationStatus(2, 2, 0);
        if (result == OK && cardType_ == CardTypeStarcos37) {
            // The limits were reset above: the policy, read once, gives them again.
            if (!pinPolicyRead_)
                result = readCardPinPolicy();
            if (result == OK)
                ComputeLengthLimits();
        }
    }
    if (result == OK && !clientInfoRead_)
        result = readCardClientInfo();
    if (result == OK && !fsInfoRead_) {
        // When the Wsc object uses secure messaging, EF_SN_ICC is read before the file system
        // information, and a failure there ends the whole read. For other Wsc objects the cast
        // gives null and the step is skipped.
        if (auto* secure = dynamic_cast<SecureMessagingWscBase*>(wsc_.get())) {
            const int32_t serial = secure->TryRead_EF_SN_ICC();
            Wsc::CoreLogResult(serial, "Wsc::TryRead_EF_SN_ICC()");
            if (serial != 0)
                result = ERR_SCARD_FCE_FAILED;
        }
        if (result == OK && !fsInfoRead_)
            result = readCardFsInfo();
        // A negative refusedMinorBelow turns the check off. It concerns major versions 0 and 1
        // only: with a limit of 3, version 1.2 is refused, while 1.3 and 2.0 pass.
        if (result == OK && profile_.refusedMinorBelow >= 0 && cardInfo_.fsMajorVersion <= 1 &&
            cardInfo_.fsMinorVersion < profile_.refusedMinorBelow) {
            CoreLogError(GetCoreLogTarget(), "File system %d.%d is not supported", cardInfo_.fsMajorVersion,
                         cardInfo_.fsMinorVersion);
            result = ERR_CARD_TYPE_UNKNOWN;
        }
    }
    // Bits 1 to 3 stand for the initialized codes 1 to 3 and bit 0 for fsCardFlag. With codes 1
    // and 2 initialized and fsCardFlag 1 the flags become 0x07. They are built up from the 0 set
    // at the start of the call.
    if (result == OK) {
        if (cardInfo_.authCodeInitialized[1] == 1)
            cardInfo_.flags |= 0x02;
        if (cardInfo_.authCodeInitialized[2] == 1)
            cardInfo_.flags |= 0x04;
        if (cardInfo_.authCodeInitialized[3] == 1)
            cardInfo_.flags |= 0x08;
        if (cardInfo_.fsCardFlag == 1)
            cardInfo_.flags |= 0x01;
        // Both branches end with directory 0x3F10 selected, under 0x3F50 on eSign profiles and
        // directly under 0x3F00 on the others. When ReadMetaData goes on to the record lists, it
        // passes them mode 1 after this call.
        if (IsEsign()) {
            result = SelectDfPath({0x3F00, 0x3F50, 0x3F10}, 0);
        } else {
            int32_t select = wsc_->SelectFile(0x3F00, 0x00, 0x0C, nullptr, nullptr);
            Wsc::CoreLogResult(select, "Wsc::SelectFile(MF)");
            if (select == 0) {
                select = wsc_->SelectFile(0x3F10, 0x01, 0x0C, nullptr, nullptr);
                Wsc::CoreLogResult(select, "Wsc::SelectFile(FsMetaData)");
            }
            // Stored on success as well, so an older error code does not remain after a good
            // selection.
            StoreLastError(select);
            if (select != 0)
                result = ERR_SCARD_FCE_FAILED;
        }
    }
    CoreLogAtLevel(GetCoreLogTarget(), CoreResultLogLevel(result), "%s::ReadCardInfo() => %d", ClassName(), result);
    return result;
}

// ---------------------------------------------------------------------------
// Record lists

template <typename T>
int32_t StarcosCard::ReadList(List<T>* list, bool* valid, const std::vector<uint32_t>& path, int mode,
                              const char* name)
{
    // Brings a cached list in line with the card instead of rebuilding it. If the list holds
    // records 1, 2 and 3 and the card reports 1, 3 and 4, then 2 is cleared, 1 and 3 are compared
    // with the card and 4 is added. The mode is only passed on to SelectPath.
    CoreLogInfo(GetCoreLogTarget(), "%s::%s(%d)", ClassName(), name, mode);
    int32_t result = IsOpen() ? OK : ERR_CARD_NOT_OPEN;
    // When the card is not open, the flag and the list stay as they were. From here on the flag is
    // false until the whole list has been read, since an error in the middle leaves a mix of old
    // and new entries.
    if (result == OK) {
        *valid = false;
        result = SelectPath(path, mode);
    }
    std::vector<uint8_t> numbers;
    if (result == OK)
        result = ListRecords(kUsedRecordPattern, &numbers);
    if (result == OK) {
        // Entries whose record is no longer in use go first, so that the loop deals only with
        // records the card reported.
        ClearRecordsNotIn(list, numbers.data(), static_cast<uint32_t>(numbers.size()));
        for (uint8_t number : numbers) {
            uint8_t buffer[256];
            int32_t length = static_cast<int32_t>(RecordFormat::BufferSize(cardType_));
            result = ReadRecordChecked(number, buffer, &length);
            if (result != OK)
                break;
            T* entry = FindRecordByNumber(list, number);
            // The record is parsed into a separate object and compared, so the cached entry is not
            // touched unless its content differs. A changed entry is cleared and then added anew
            // like an unknown one, so nothing cached for the old content survives.
            if (entry != nullptr) {
                T parsed(this);
                parsed.recordNumber = number;
                result = RecordFormat::Parse(&parsed, cardType_, buffer, static_cast<size_t>(length));
                if (result != OK)
                    break;
                if (parsed == *entry)
                    continue; // unchanged: keeps what was cached with it
                entry->Clear();
            }
            T fresh(this);
            fresh.recordNumber = number;
            result = RecordFormat::Parse(&fresh, cardType_, buffer, static_cast<size_t>(length));
            if (result != OK)
                break;
            // Add returns an identifier, and 0 means that the entry was not stored.
            if (list->Add(fresh) == 0) {
                result = ERR_NO_MEMORY;
                break;
            }
        }
    }
    if (result == OK)
        *valid = true;
    CoreLogAtLevel(GetCoreLogTarget(), CoreResultLogLevel(result), "%s::%s() => %d", ClassName(), name, result);
    return result;
}

int32_t StarcosCard::ReadContainerList(int mode)
{
    return ReadList(&containers_, &containersRead_, GetFileIdTable().containerRecordsPath, mode, "ReadContainerList");
}

int32_t StarcosCard::ReadRootHashList(int mode)
{
    if (cardType_ == CardTypeStarcos37)
        return OK; // no root-hash file on 3.7
    return ReadList(&rootHashes_, &rootHashesRead_, GetFileIdTable().rootHashRecordsPath, mode, "ReadRootHashList");
}

int32_t StarcosCard::ReadCertificateList(int mode)
{
    int32_t result = ReadList(&certificates_, &certificatesRead_, GetFileIdTable().certificateRecordsPath, mode,
                              "ReadCertificateList");
    // ReadList has already set certificatesRead_ at this point; CompleteCertificateList takes it
    // back until the storage's certificates are in the list too.
    if (result == OK && cardType_ == CardTypeStarcos37)
        result = CompleteCertificateList();
    return result;
}

// 3.7 cards hold no root hashes: their certificate list is completed in
// memory with the certificates of the CA-certificate storage.
int32_t StarcosCard::CompleteCertificateList()
{
    // Any early return below leaves the flag false, so the next GetCertificateList reads and
    // completes the list again instead of handing out a partial one.
    certificatesRead_ = false;
    // Entries added by an earlier completion go first, so they do not pile up.
    for (uint32_t index = certificates_.Count(); index-- > 0;) {
        CardCertificateRecord* record = certificates_.GetAt(index);
        if (record != nullptr && record->GetObjectId() == 0 && record->certificate &&
            (record->recordNumber == 0 || record->recordNumber == 123))
            certificates_.Remove(certificates_.GetIdAt(index));
    }
    CACertStorage& storage = CACertStorage::Instance();
    // Held from Reload to the end of the loop, so that the count and the indexes belong to the
    // same state of the storage.
    std::lock_guard<std::recursive_mutex> storageLock(storage.Mutex());
    storage.Reload();
    if (storage.GetLastError() != CACertStorage::kErrNone)
        return ERR_CA_STORAGE_REFUSED;
    for (size_t i = 0; i < storage.GetCount(); ++i) {
        const std::string der = storage.GetDer(i);
        // d2i_X509 moves the pointer it is given, so it gets a copy and der itself can still be
        // used for the record.
        const unsigned char* cursor = reinterpret_cast<const unsigned char*>(der.data());
        X509* parsed = d2i_X509(nullptr, &cursor, static_cast<long>(der.size()));
        // The extension flags tell whether this is a CA certificate. Data that does not parse is
        // still added, with isCa false; X509_free accepts the null pointer in that case.
        const bool isCa = parsed != nullptr && (X509_get_extension_flags(parsed) & EXFLAG_CA) != 0;
        X509_free(parsed);
        CardCertificateRecord record(this, reinterpret_cast<const uint8_t*>(der.data()),
                                     static_cast<uint32_t>(der.size()), isCa);
        if (certificates_.Add(record) == 0)
            return ERR_NO_MEMORY;
    }
    certificatesRead_ = true;
    return OK;
}

int32_t StarcosCard::ReadPublicKeyList(int mode)
{
    return ReadList(&publicKeys_, &publicKeysRead_, GetFileIdTable().publicKeyRecordsPath, mode, "ReadPublicKeyList");
}

int32_t StarcosCard::ReadPrivateKeyList(int mode)
{
    return ReadList(&privateKeys_, &privateKeysRead_, GetFileIdTable().privateKeyRecordsPath, mode,
                    "ReadPrivateKeyList");
}

int32_t StarcosCard::ReadFileStorageList(int mode)
{
    int32_t result = ReadList(&fileStorages_, &fileStoragesRead_, GetFileIdTable().fileStorageRecordsPath, mode,
                              "ReadFileStorageList");
    // On eSign profiles a successful read in mode 3 is followed by SelectParentDf, whose result
    // becomes the result of the call. The list itself stays marked as read even if that step
    // fails.
    if (result == OK && IsEsign() && mode == 3)
        result = SelectParentDf();
    return result;
}

int32_t StarcosCard::ReadMetaData(uint32_t whatToRead)
{
    CoreLogInfo(GetCoreLogTarget(), "%s::ReadMetaData(0x%X)", ClassName(), whatToRead);
    int32_t result = IsOpen() ? OK : ERR_CARD_NOT_OPEN;
    bool ranBefore = false;
    // Runs one list reader if its bit is set and nothing has failed so far. The first reader to
    // run gets mode 0 and the later ones mode 1: for 0x0A the container list is read with 0 and
    // the certificate list with 1.
    auto step = [&](uint32_t bit, int32_t (StarcosCard::*read)(int)) {
        if (result != OK || !(whatToRead & bit))
            return;
        result = (this->*read)(ranBefore ? 1 : 0);
        ranBefore = true;
    };
    // Called directly because it takes no mode, but it counts as a first step, so any list read
    // after it gets mode 1.
    if (result == OK && (whatToRead & 0x01)) {
        result = ReadCardInfo();
        ranBefore = true;
    }
    step(0x02, &StarcosCard::ReadContainerList);
    if (cardType_ != CardTypeStarcos37)
        step(0x04, &StarcosCard::ReadRootHashList);
    step(0x08, &StarcosCard::ReadCertificateList);
    step(0x10, &StarcosCard::ReadPublicKeyList);
    step(0x20, &StarcosCard::ReadPrivateKeyList);
    step(0x40, &StarcosCard::ReadFileStorageList);
    CoreLogAtLevel(GetCoreLogTarget(), CoreResultLogLevel(result), "%s::ReadMetaData() => %d", ClassName(), result);
    return result;
}

bool StarcosCard::GetMetaData(uint32_t whatToRead, bool refresh)
{
    CoreLogInfo(GetCoreLogTarget(), "%s::GetMetaData(0x%X, %d)", ClassName(), whatToRead, refresh ? 1 : 0);
    uint32_t bits = whatToRead;
    // There is no root-hash file on 3.7 and rootHashesRead_ is not set by ReadRootHashList there,
    // so without this the bit would stay set and open the card each time. A request for 0x7F
    // becomes 0x7B.
    if (cardType_ == CardTypeStarcos37)
        bits &= ~0x04u;
    if (!refresh) {
        bool infoValid = pinInfoRead_ && clientInfoRead_ && fsInfoRead_;
        if (IsEsign())
            infoValid = infoValid && pinOperationStatusRead_ && pinPolicyRead_;
        // The order must match the bits of whatToRead, as index i clears bit 1 << i: entry 0 is
        // the card information (0x01) and entry 6 the file storages (0x40). With only the
        // containers cached, 0x03 is reduced to 0x01.
        const bool valid[7] = {infoValid,         containersRead_,    rootHashesRead_,  certificatesRead_,
                               publicKeysRead_,   privateKeysRead_,   fileStoragesRead_};
        for (int i = 0; i < 7; ++i) {
            if (valid[i])
                bits &= ~(1u << i);
        }
    }
    bool ok = true;
    // When everything asked for is cached, the call succeeds without opening the card. Close
    // belongs to a successful Open and runs whether or not the read worked.
    if (bits != 0) {
        ok = Open() == OK;
        if (ok) {
            ok = ReadMetaData(bits) == OK;
            Close();
        }
    }
    CoreLogAtLevel(GetCoreLogTarget(), ok ? 3 : 1, "%s::GetMetaData() => %s", ClassName(), ok ? "true" : "false");
    return ok;
}

// ---------------------------------------------------------------------------
// Cached getters

CardInfo* StarcosCard::GetCardInfo(bool refresh)
{
    // The information counts as cached only if all its parts are; eSign profiles also need the PIN
    // operation status and the policy. The same condition stands in GetMetaData, and the two must
    // be kept in step.
    bool valid = pinInfoRead_ && clientInfoRead_ && fsInfoRead_;
    if (IsEsign())
        valid = valid && pinOperationStatusRead_ && pinPolicyRead_;
    // The pointer leads into the card object itself: the caller must not free it, and a later read
    // changes what it points to.
    if (valid && !refresh)
        return &cardInfo_;
    if (Open() != OK)
        return nullptr;
    const int32_t result = ReadCardInfo();
    Close();
    return result == OK ? &cardInfo_ : nullptr;
}

// Builds one getter per list. A list already read is returned without touching the card unless
// refresh is set; otherwise it is read between Open and Close with mode 0. Null means that opening
// or reading failed, while an empty list is a valid answer.
#define QEL_LIST_GETTER(Getter, Type, member, flag, Reader)                                                       \
    List<Type>* StarcosCard::Getter(bool refresh)                                                                 \
    {                                                                                                             \
        if (flag && !refresh)                                                                                     \
            return &member;                                                                                       \
        if (Open() != OK)                                                                                         \
            return nullptr;                                                                                       \
        const int32_t result = Reader(0);                                                                         \
        Close();                                                                                                  \
        return result == OK ? &member : nullptr;                                                                  \
    }

QEL_LIST_GETTER(GetContainerList, CardContainerRecord, containers_, containersRead_, ReadContainerList)
QEL_LIST_GETTER(GetCertificateList, CardCertificateRecord, certificates_, certificatesRead_, ReadCertificateList)
QEL_LIST_GETTER(GetPublicKeyList, CardPublicKeyRecord, publicKeys_, publicKeysRead_, ReadPublicKeyList)
QEL_LIST_GETTER(GetPrivateKeyList, CardPrivateKeyRecord, privateKeys_, privateKeysRead_, ReadPrivateKeyList)

#undef QEL_LIST_GETTER

List<CardHashRecord>* StarcosCard::GetRootHashList(bool refresh)
{
    // On 3.7 the list object is returned without any card access. That spares callers a special
    // case, since null stays reserved for failure.
    if (cardType_ == CardTypeStarcos37 || (rootHashesRead_ && !refresh))
        return &rootHashes_;
    if (Open() != OK)
        return nullptr;
    const int32_t result = ReadRootHashList(0);
    Close();
    return result == OK ? &rootHashes_ : nullptr;
}

List<CardFileStorageRecord>* StarcosCard::GetFileStorageListEx(bool refresh, int mode)
{
    // The mode matters only when the list is actually read; a cached list is returned whatever
    // mode is asked for.
    if (fileStoragesRead_ && !refresh)
        return &fileStorages_;
    if (Open() != OK)
        return nullptr;
    const int32_t result = ReadFileStorageList(mode);
    Close();
    return result == OK ? &fileStorages_ : nullptr;
}

List<CardFileStorageRecord>* StarcosCard::GetFileStorageList(bool refresh)
{
    return GetFileStorageListEx(refresh, 0);
}

AuditLogRecordList* StarcosCard::GetAuditLog(bool refresh)
{
    // Here null also means that the card type has no audit log, unlike GetRootHashList, which
    // returns its list object on every type.
    if (cardType_ != CardTypeStarcos37)
        return nullptr;
    if (auditLogRead_ && !refresh)
        return &auditLog_;
    if (Open() != OK)
        return nullptr;
    const int32_t result = ReadAuditLog(0);
    Close();
    return result == OK ? &auditLog_ : nullptr;
}

CardCertificate* StarcosCard::GetCardCertificate(CardCertificateRecord* record, bool refresh)
{
    if (record == nullptr)
        return nullptr;
    // Certificates of the CA-certificate storage have no file on the card:
    // what the record holds is all there is.
    const bool inMemoryOnly = (cardType_ == CardTypeStarcos37 && (record->common.flags & 0x80)) ||
                              record->GetObjectId() == 0;
    // A refresh is ignored for in-memory certificates, because reading again could not bring back
    // what the record holds.
    if (record->certificate && (!refresh || inMemoryOnly))
        return record->certificate.get();
    // Open comes last in the condition, so the card is opened only when there is something to
    // read, and no return here leaves it open.
    if (inMemoryOnly || record->recordNumber == 0 || Open() != OK)
        return nullptr;
    ExportCardCertificate(record, 0);
    Close();
    return record->certificate.get();
}

CardFileStorage* StarcosCard::GetCardFileStorage(CardFileStorageRecord* record, bool refresh)
{
    if (record == nullptr)
        return nullptr;
    if (record->fileStorage && !refresh)
        return record->fileStorage.get();
    if (record->recordNumber == 0 || Open() != OK)
        return nullptr;
    // The eSign profiles read a protected storage without leaving the
    // application directory when they are in it; from anywhere else the
    // whole path is selected.
    const bool inApplication = IsEsign() && (record->common.flags & 0x02);
    // The mode 3 attempt is made only if inApplication holds. If it fails, or was not made, the
    // storage is read with mode 0.
    if (!inApplication || ExportCardFileStorage(record, 3) != OK)
        ExportCardFileStorage(record, 0);
    Close();
    return record->fileStorage.get();
}

void StarcosCard::InvalidateCardData()
{
    // Only resets flags here: the getters then read again, while the lists keep their entries for
    // ReadList to compare with the card. The flags added here exist for some card types only, on
    // top of what the base class resets.
    Card::InvalidateCardData();
    if (IsEsign())
        pinOperationStatusRead_ = pinPolicyRead_ = false;
    if (cardType_ == CardTypeStarcos37)
        auditLogRead_ = pinHistoryRead_ = false;
    CoreLogInfo(GetCoreLogTarget(), "%s::InvalidateCardData()", ClassName());
}

bool StarcosCard::IsDefaultLabel(const std::wstring& label, uint8_t number, uint32_t kindFlags)
{
    if (!(kindFlags & 0x02))
        return false;
    static const wchar_t* const certificateLabels[3] = {L"Certificate", L"Certifik\u00e1t", L"Certifik\u00e1t"};
    // On 3.0 cards the default label carries no number, so the number argument is not used. Both
    // sides go through the same WideToAnsi conversion, so a letter it alters, such as á, is
    // altered alike in both before they are compared.
    if (cardType_ == CardTypeStarcos30) {
        char narrow[81] = {};
        WideToAnsi(label.c_str(), narrow, sizeof(narrow));
        for (const wchar_t* candidate : certificateLabels) {
            char expected[81] = {};
            WideToAnsi(candidate, expected, sizeof(expected));
            if (std::strcmp(narrow, expected) == 0)
                return true;
        }
        return false;
    }
    for (const wchar_t* candidate : certificateLabels) {
        wchar_t formatted[81];
        // On the other types the label must end in the record's own number: for number 5,
        // "Certificate #5" matches and "Certificate #6" does not. A negative return means the text
        // did not fit or could not be formatted, and that candidate is skipped.
        if (std::swprintf(formatted, 81, L"%ls #%d", candidate, number) < 0)
            continue;
        if (label == formatted)
            return true;
    }
    return false;
}

int32_t StarcosCard::isBuiltInRootCert(uint8_t* builtIn, CardCertificateRecord* record)
{
    CoreLogInfo(GetCoreLogTarget(), "%s::isBuiltInRootCert(%p, %p)", ClassName(), static_cast<void*>(builtIn),
                static_cast<void*>(record));
    if (record == nullptr || builtIn == nullptr) {
        CoreLogError(GetCoreLogTarget(), "%s::isBuiltInRootCert() => %d", ClassName(), ERR_INVALID_PARAMETER);
        return ERR_INVALID_PARAMETER;
    }
    *builtIn = 0;
    // Without flag 0x08 the answer is 0 and the card is not accessed. With it, an object
    // identifier below 0x200 is enough, so 0x1FF is built in at once, while 0x200 needs a matching
    // root hash. On 3.7, which has no root hashes, the latter gives 0.
    if (record->common.flags & 0x08) {
        if (record->GetObjectId() < 0x200) {
            *builtIn = 1;
        } else if (cardType_ != CardTypeStarcos37) {
            CardCertificate* certificate = GetCardCertificate(record, false);
            List<CardHashRecord>* hashes = GetRootHashList(false);
            // Both getters may open the card, and either can fail. That is reported as an error
            // and not as "not built in", so the caller must look at the result before using
            // *builtIn.
            if (certificate == nullptr || hashes == nullptr) {
                CoreLogError(GetCoreLogTarget(), "%s::isBuiltInRootCert() => %d", ClassName(), ERR_OPERATION_FAILED);
                return ERR_OPERATION_FAILED;
            }
            uint8_t digest[SHA_DIGEST_LENGTH];
            SHA1(certificate->Data(), certificate->Length(), digest);
            for (uint32_t i = 0; i < hashes->Count() && !*builtIn; ++i) {
                const CardHashRecord* hash = hashes->GetAt(i);
                // Entries with record number 0 are skipped, and the stored length must be that of
                // a SHA-1 digest, 20 bytes, before the bytes are compared. The loop ends at the
                // first match.
                if (hash != nullptr && hash->recordNumber != 0 && hash->hashLength == sizeof(digest) &&
                    std::memcmp(hash->hash, digest, sizeof(digest)) == 0)
                    *builtIn = 1;
            }
        }
    }
    CoreLogInfo(GetCoreLogTarget(), "%s::isBuiltInRootCert() => %d, isBuiltInRootCert=%d", ClassName(), OK, *builtIn);
    return OK;
}

} // namespace Core
} // namespace Tarnel
