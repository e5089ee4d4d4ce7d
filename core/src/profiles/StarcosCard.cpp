#include "core/StarcosCard.h"

#include <cstring>

#include "common/CoreResult.h"
#include "core/AuditLogRecord.h"
#include "core/ConfigCore.h"
#include "core/CoreLog.h"
#include "core/ProfileFileSystem.h"
#include "core/Reader.h"
#include "core/ReaderCardPair.h"
#include "core/RecordFormat.h"
#include "core/Starcos30Card.h"
#include "core/Starcos35Card.h"
#include "core/Starcos35eSignCard.h"
#include "core/Starcos37Card.h"
#include "core/Wsc.h"
#include "platform/WinError.h"
#include "platform/WinErrorExtra.h"

namespace Tarnel {
namespace Core {

using namespace qelwin;

namespace {

constexpr uint8_t kFreeRecord[4] = {0x04, 0x00, 0x0A, 0x00};
// Record numbers run from 1 to 255: every match is listed.
constexpr int32_t kSearchCapacity = 255;
constexpr uint32_t kUpdateBinaryPiece = 224;

} // namespace

StarcosCard::StarcosCard(const Profile& profile, ReaderCardPair* pair, std::unique_ptr<Wsc> wsc)
    : Card(profile.cardType, pair, std::move(wsc)), profile_(profile)
{
}

StarcosCard::~StarcosCard()
{
    while (openCounter_ > 0)
        Close();
    auditLog_.clear();
    pinHistory_.clear();
}

std::unique_ptr<Card> StarcosCard::Create(uint32_t cardType, ReaderCardPair* pair, std::unique_ptr<Wsc> wsc)
{
    switch (cardType) {
    case CardTypeStarcos30:
        return std::make_unique<Starcos30Card>(pair, std::move(wsc));
    case CardTypeStarcos35:
        return std::make_unique<Starcos35Card>(pair, std::move(wsc));
    case CardTypeStarcos35eSIGN:
        return std::make_unique<Starcos35eSignCard>(pair, std::move(wsc));
    case CardTypeStarcos37:
        return std::make_unique<Starcos37Card>(pair, std::move(wsc));
    default:
        return nullptr;
    }
}

void StarcosCard::InstallCardFactory()
{
    ReaderCardPair::SetCardFactory(&StarcosCard::Create);
}

void StarcosCard::StoreLastError(int32_t wscResult)
{
    if (pair_ != nullptr)
        pair_->SetLastError(wscResult);
}

int32_t StarcosCard::CardCommandResult(int32_t wscResult, const char* operation, bool fullIsNoMemory)
{
    StoreLastError(wscResult);
    if (wscResult == 0)
        return OK;
    Wsc::CoreLogResult(wscResult, operation);
    return fullIsNoMemory && wscResult == static_cast<int32_t>(ERROR_NOT_ENOUGH_MEMORY) ? ERR_CARD_NO_MEMORY
                                                                                         : ERR_SCARD_FCE_FAILED;
}

const FileIdTable& StarcosCard::GetFileIdTable()
{
    return ProfileFileSystem::GetFileIdTable(cardType_);
}

uint32_t StarcosCard::GetProtocolMask()
{
    if (cardType_ != CardTypeStarcos30)
        return SCARD_PROTOCOL_T0 | SCARD_PROTOCOL_T1;
    if (pair_ != nullptr && pair_->GetReaderType() == ReaderTypeGemIDBridgeCT710)
        return SCARD_PROTOCOL_T0;
    Reader* reader = pair_ != nullptr ? pair_->GetReader() : nullptr;
    if (reader != nullptr && GetConfigCore().GetGemaltoUsbT0() &&
        std::strstr(reader->GetName(), "GEMALTO USB Smart Card Reader") != nullptr)
        return SCARD_PROTOCOL_T0;
    return SCARD_PROTOCOL_T0 | SCARD_PROTOCOL_T1;
}

// ---------------------------------------------------------------------------
// Open and close

int32_t StarcosCard::Open()
{
    CoreLogInfo(GetCoreLogTarget(), "%s::Open()", ClassName());
    int32_t wscResult = 0;
    int32_t result = OK;
    if (openCounter_ < 1) {
        Reader* reader = pair_ != nullptr ? pair_->GetReader() : nullptr;
        CoreLogInfo(GetCoreLogTarget(), "PC/SC [%s]", reader != nullptr ? reader->GetName() : "");
        const int timeout = GetConfigCore().GetConnectTimeout();
        wscResult = wsc_->Open(static_cast<uint32_t>(timeout > 0 ? timeout : 0), GetProtocolMask());
        Wsc::CoreLogResult(wscResult, "Wsc::Open()");
        if (wscResult == 0)
            openCounter_ = 1;
        else
            result = ERR_SCARD_FCE_FAILED;
    } else {
        ++openCounter_;
    }
    StoreLastError(wscResult);
    const uint32_t protocol = wsc_->IsOpen() ? wsc_->GetActiveProtocol() : 0;
    CoreLogAtLevel(GetCoreLogTarget(), CoreResultLogLevel(result), "%s::Open() => %d, prot=%d, openCounter=%d",
                   ClassName(), result, static_cast<int>(protocol), openCounter_);
    return result;
}

void StarcosCard::Close()
{
    if (openCounter_ > 1) {
        --openCounter_;
    } else if (openCounter_ == 1) {
        wsc_->Close();
        openCounter_ = 0;
    }
    CoreLogInfo(GetCoreLogTarget(), "%s::Close(), openCounter=%d", ClassName(), openCounter_);
}

// ---------------------------------------------------------------------------
// Paths

int32_t StarcosCard::SelectPath(const uint32_t* path, uint32_t count, int mode)
{
    if (mode == 2)
        return OK;
    if (path == nullptr || count == 0)
        return ERR_INVALID_PARAMETER;
    uint32_t first = 0;
    if (IsEsign() && mode == 3) {
        if (count < 2 || path[0] != 0x3F00 || path[1] != 0x3F50)
            return ERR_INVALID_PARAMETER;
        first = 2;
    } else if (mode == 1) {
        first = count - 1;
    }
    for (uint32_t i = first; i < count; ++i) {
        uint8_t p1 = 0x02;
        if (path[i] == 0x3F00)
            p1 = 0x00;
        else if (i + 1 < count)
            p1 = 0x01;
        uint8_t answer[8];
        int32_t length = sizeof(answer);
        const int32_t result = wsc_->SelectFile(static_cast<uint16_t>(path[i]), p1, 0x0C, answer, &length);
        if (result != 0) {
            Wsc::CoreLogResult(result, "Wsc::SelectFile()");
            StoreLastError(result);
            if (cardType_ == CardTypeStarcos35eSIGN && result == static_cast<int32_t>(ERROR_FILE_NOT_FOUND))
                return i + 1 == count ? ERR_PATH_FILE_NOT_FOUND : ERR_PATH_DIR_NOT_FOUND;
            return ERR_SCARD_FCE_FAILED;
        }
    }
    return OK;
}

int32_t StarcosCard::SelectDfPath(const uint32_t* path, uint32_t count, int mode)
{
    if (mode == 2)
        return OK;
    if (path == nullptr || count == 0)
        return ERR_INVALID_PARAMETER;
    uint32_t first = 0;
    if (mode == 3) {
        if (count < 2 || path[0] != 0x3F00 || path[1] != 0x3F50)
            return ERR_INVALID_PARAMETER;
        first = 2;
    }
    for (uint32_t i = first; i < count; ++i) {
        const uint8_t p1 = path[i] == 0x3F00 ? 0x00 : 0x01;
        uint8_t answer[8];
        int32_t length = sizeof(answer);
        const int32_t result = wsc_->SelectFile(static_cast<uint16_t>(path[i]), p1, 0x0C, answer, &length);
        if (result != 0) {
            Wsc::CoreLogResult(result, "Wsc::SelectFile()");
            StoreLastError(result);
            return ERR_SCARD_FCE_FAILED;
        }
    }
    return OK;
}

int32_t StarcosCard::SelectParentDf()
{
    return CardCommandResult(wsc_->SelectFile(0, 0x03, 0x0C, nullptr, nullptr), "Wsc::SelectFile()");
}

// ---------------------------------------------------------------------------
// Record files

int32_t StarcosCard::ReadRecordChecked(uint8_t number, uint8_t* buffer, int32_t* length)
{
    const int32_t result = CardCommandResult(wsc_->ReadRecord(number, 0x00, buffer, length), "Wsc::ReadRecord()");
    if (result != OK)
        return result;
    return RecordFormat::CheckRecord(buffer, static_cast<size_t>(*length));
}

int32_t StarcosCard::ListRecords(const uint8_t pattern[4], std::vector<uint8_t>* numbers)
{
    uint8_t found[kSearchCapacity];
    int32_t count = kSearchCapacity;
    int32_t result = 0;
    const bool useSearch =
        cardType_ == CardTypeStarcos30 && (GetProtocolMask() & wsc_->GetActiveProtocol()) != 0;
    if (useSearch)
        result = wsc_->SearchRecord(0x07, 0x01, pattern, 4, found, &count);
    else
        result = wsc_->SearchRecordByReading(0x07, 0x01, pattern, 4, found, &count,
                                             cardType_ == CardTypeStarcos30);
    StoreLastError(result);
    numbers->clear();
    if (result == static_cast<int32_t>(ERROR_NOT_FOUND))
        return OK;
    if (result != 0) {
        CoreLogError(GetCoreLogTarget(), "Wsc::SearchRecord() => 0x%08lX",
                     static_cast<unsigned long>(static_cast<uint32_t>(result)));
        return ERR_SCARD_FCE_FAILED;
    }
    if (count < 0)
        count = 0;
    numbers->assign(found, found + (count < kSearchCapacity ? count : kSearchCapacity));
    return OK;
}

int32_t StarcosCard::getFreeRecordId(uint8_t* recordNumber)
{
    CoreLogInfo(GetCoreLogTarget(), "%s::getFreeRecordId(%d)", ClassName(),
                recordNumber != nullptr ? *recordNumber : 0);
    int32_t result = OK;
    uint8_t number = 0;
    for (int attempt = 0; attempt < 256; ++attempt) {
        uint8_t found[kSearchCapacity];
        int32_t count = kSearchCapacity;
        const int32_t search = wsc_->SearchRecordByReading(0x07, 0x01, kFreeRecord, 4, found, &count, false);
        StoreLastError(search);
        if (search == 0 && count > 0) {
            number = found[0];
            result = OK;
            break;
        }
        if (search != 0 && search != static_cast<int32_t>(ERROR_NOT_FOUND)) {
            Wsc::CoreLogResult(search, "Wsc::SearchRecord()");
            result = ERR_SCARD_FCE_FAILED;
            break;
        }
        const uint8_t freeRecord = 0x00;
        result = CardCommandResult(wsc_->AppendRecord(&freeRecord, 1), "Wsc::AppendRecord()", true);
        if (result != OK)
            break;
        result = ERR_CARD_NO_MEMORY; // when the loop runs out
    }
    if (result == OK && recordNumber != nullptr)
        *recordNumber = number;
    CoreLogAtLevel(GetCoreLogTarget(), CoreResultLogLevel(result), "%s::getFreeRecordId() => %d, recordId = %d",
                   ClassName(), result, number);
    return result;
}

int32_t StarcosCard::FreeRecordIn(const std::vector<uint32_t>& path, uint8_t* recordNumber, int mode)
{
    if (recordNumber == nullptr)
        return ERR_INVALID_PARAMETER;
    if (!IsOpen())
        return ERR_CARD_NOT_OPEN;
    if (cardType_ == CardTypeStarcos30)
        return ERR_NOT_SUPPORTED;
    const int32_t result = SelectPath(path, mode);
    return result != OK ? result : getFreeRecordId(recordNumber);
}

int32_t StarcosCard::SelectRecordFile(bool recordGiven, const std::vector<uint32_t>& path, int mode)
{
    if (!recordGiven)
        return ERR_INVALID_PARAMETER;
    if (!IsOpen())
        return ERR_CARD_NOT_OPEN;
    return SelectPath(path, mode);
}

template <typename T>
int32_t StarcosCard::WriteRecord(T* record, const std::vector<uint32_t>& path, int mode)
{
    int32_t result = SelectRecordFile(record != nullptr, path, mode);
    if (result != OK)
        return result;
    uint8_t buffer[256];
    size_t written = 0;
    result = RecordFormat::Serialize(*record, cardType_, buffer, RecordFormat::BufferSize(cardType_), &written);
    if (result != OK)
        return result;
    if (cardType_ != CardTypeStarcos30) {
        if (record->recordNumber == 0)
            return ERR_INVALID_PARAMETER;
        return CardCommandResult(
            wsc_->UpdateRecord(record->recordNumber, buffer, static_cast<uint32_t>(written)), "Wsc::UpdateRecord()",
            true);
    }
    // 3.0: a free record is reused, else the record is appended.
    std::vector<uint8_t> free;
    result = ListRecords(kFreeRecord, &free);
    if (result != OK)
        return result;
    if (!free.empty()) {
        result = CardCommandResult(wsc_->UpdateRecord(free[0], buffer, static_cast<uint32_t>(written)),
                                   "Wsc::UpdateRecord()", true);
        if (result == OK)
            record->recordNumber = free[0];
        return result;
    }
    result = CardCommandResult(wsc_->AppendRecord(buffer, static_cast<uint32_t>(written)), "Wsc::AppendRecord()",
                               true);
    if (result != OK)
        return result;
    uint8_t found[kSearchCapacity];
    int32_t count = kSearchCapacity;
    const bool useSearch = (GetProtocolMask() & wsc_->GetActiveProtocol()) != 0;
    const int32_t search =
        useSearch ? wsc_->SearchRecord(0x04, 0x01, buffer, static_cast<uint32_t>(written), found, &count)
                  : wsc_->SearchRecordByReading(0x04, 0x01, buffer, static_cast<uint32_t>(written), found, &count,
                                                true);
    StoreLastError(search);
    if (search == static_cast<int32_t>(ERROR_NOT_FOUND) || (search == 0 && count <= 0))
        return ERR_CARD_DATA_INVALID;
    if (search != 0) {
        Wsc::CoreLogResult(search, "Wsc::SearchRecord()");
        return ERR_SCARD_FCE_FAILED;
    }
    record->recordNumber = found[count - 1];
    return OK;
}

template <typename T>
int32_t StarcosCard::RewriteRecord(T* record, const std::vector<uint32_t>& path, int mode, bool free)
{
    int32_t result = SelectRecordFile(record != nullptr, path, mode);
    if (result != OK)
        return result;
    uint8_t buffer[256];
    int32_t length = static_cast<int32_t>(RecordFormat::BufferSize(cardType_));
    result = ReadRecordChecked(record->recordNumber, buffer, &length);
    if (result != OK)
        return result;
    T onCard(this);
    result = RecordFormat::Parse(&onCard, cardType_, buffer, static_cast<size_t>(length));
    if (result != OK)
        return result;
    if (onCard.GetObjectId() != record->GetObjectId())
        return ERR_CARD_DATA_INVALID;
    size_t written = 1;
    if (free) {
        buffer[0] = 0x00;
    } else {
        result = RecordFormat::Serialize(*record, cardType_, buffer, RecordFormat::BufferSize(cardType_), &written);
        if (result != OK)
            return result;
    }
    return CardCommandResult(wsc_->UpdateRecord(record->recordNumber, buffer, static_cast<uint32_t>(written)),
                             "Wsc::UpdateRecord()", true);
}

// The reserved containers are never deleted; other records have no such rule.
namespace {
bool IsInternalRecord(const CardContainerRecord* record)
{
    return record != nullptr && IsReservedObjectId(record->GetObjectId());
}
bool IsInternalRecord(const CardRecord*)
{
    return false;
}
} // namespace

#define QEL_RECORD_OPERATIONS(Kind, Type, PathField)                                                              \
    int32_t StarcosCard::WriteMetaData##Kind(Type* record, int mode)                                             \
    {                                                                                                             \
        return WriteRecord(record, GetFileIdTable().PathField, mode);                                             \
    }                                                                                                             \
    int32_t StarcosCard::UpdateMetaData##Kind(Type* record, int mode)                                            \
    {                                                                                                             \
        return RewriteRecord(record, GetFileIdTable().PathField, mode, false);                                    \
    }                                                                                                             \
    int32_t StarcosCard::DeleteMetaData##Kind(Type* record, int mode)                                            \
    {                                                                                                             \
        if (record != nullptr && !IsOpen())                                                                       \
            return ERR_CARD_NOT_OPEN;                                                                             \
        if (IsInternalRecord(record)) {                                                                           \
            CoreLogError(GetCoreLogTarget(), "%s::DeleteMetaData" #Kind "() => internal objectID 0x%X",          \
                         cardType_ == CardTypeStarcos30 ? "Starcos30Card" : "Starcos35Card",                      \
                         record->GetObjectId());                                                                  \
            return ERR_OPERATION_NOT_ALLOWED;                                                                     \
        }                                                                                                         \
        return RewriteRecord(record, GetFileIdTable().PathField, mode, true);                                     \
    }                                                                                                             \
    int32_t StarcosCard::GetFreeMetaData##Kind##RecordId(uint8_t* recordNumber, int mode)                        \
    {                                                                                                             \
        return FreeRecordIn(GetFileIdTable().PathField, recordNumber, mode);                                      \
    }

QEL_RECORD_OPERATIONS(Container, CardContainerRecord, containerRecordsPath)
QEL_RECORD_OPERATIONS(Certificate, CardCertificateRecord, certificateRecordsPath)
QEL_RECORD_OPERATIONS(PublicKey, CardPublicKeyRecord, publicKeyRecordsPath)
QEL_RECORD_OPERATIONS(PrivateKey, CardPrivateKeyRecord, privateKeyRecordsPath)
QEL_RECORD_OPERATIONS(FileStorage, CardFileStorageRecord, fileStorageRecordsPath)

#undef QEL_RECORD_OPERATIONS

// ---------------------------------------------------------------------------
// Object counters

int32_t StarcosCard::TakeCounter(uint8_t number, uint32_t* value, int mode)
{
    if (value == nullptr)
        return ERR_INVALID_PARAMETER;
    if (!IsOpen())
        return ERR_CARD_NOT_OPEN;
    int32_t result = SelectPath(GetFileIdTable().objectCountersPath, mode);
    if (result != OK)
        return result;
    uint8_t buffer[8];
    int32_t length = sizeof(buffer);
    result = ReadRecordChecked(number, buffer, &length);
    std::vector<uint8_t> updated;
    uint32_t id = 0;
    if (result == OK)
        result = number == 1 ? RecordFormat::NextObjectId(buffer, static_cast<size_t>(length), &id, &updated)
                             : RecordFormat::NextSetId(cardType_, buffer, static_cast<size_t>(length), &id, &updated);
    if (result != OK)
        return result;
    *value = id;
    return CardCommandResult(wsc_->UpdateRecord(number, updated.data(), static_cast<uint32_t>(updated.size())),
                             "Wsc::UpdateRecord()");
}

int32_t StarcosCard::GetActualObjectId(uint32_t* objectId, int mode)
{
    CoreLogInfo(GetCoreLogTarget(), "%s::GetActualObjectId(0x%X, %d)", ClassName(),
                objectId != nullptr ? *objectId : 0, mode);
    const int32_t result = TakeCounter(1, objectId, mode);
    CoreLogAtLevel(GetCoreLogTarget(), CoreResultLogLevel(result), "%s::GetActualObjectId() => %d, *objectId=0x%X",
                   ClassName(), result, objectId != nullptr ? *objectId : 0);
    return result;
}

int32_t StarcosCard::GetActualSetId(uint32_t* setId, int mode)
{
    CoreLogInfo(GetCoreLogTarget(), "%s::GetActualSetId(0x%X, %d)", ClassName(), setId != nullptr ? *setId : 0,
                mode);
    const int32_t result = TakeCounter(2, setId, mode);
    CoreLogAtLevel(GetCoreLogTarget(), CoreResultLogLevel(result), "%s::GetActualSetId() => %d, *setId=0x%X",
                   ClassName(), result, setId != nullptr ? *setId : 0);
    return result;
}

// ---------------------------------------------------------------------------
// Content files and key paths

int32_t StarcosCard::CreateDataFile(uint16_t fileId, const uint32_t* dfPath, uint32_t dfCount, const uint8_t* data,
                                    uint32_t length, bool isProtected, int mode)
{
    if (data == nullptr && length != 0)
        return ERR_INVALID_PARAMETER;
    if (length > 0xFFFF)
        return ERR_INVALID_PARAMETER;
    if (!IsOpen())
        return ERR_CARD_NOT_OPEN;
    int32_t result = OK;
    if (!IsEsign()) {
        const uint32_t dataDirectory[] = {0x3F00, 0x3F20};
        for (int i = 0; i < 2 && result == OK; ++i) {
            const int32_t select =
                wsc_->SelectFile(static_cast<uint16_t>(dataDirectory[i]), i == 0 ? 0x00 : 0x01, 0x0C, nullptr, nullptr);
            result = CardCommandResult(select, i == 0 ? "Wsc::SelectFile(MF)" : "Wsc::SelectFile(FsData)");
        }
    } else {
        result = SelectDfPath(dfPath, dfCount, mode);
    }
    if (result != OK)
        return result;
    const uint8_t fcp[] = {0x62, 0x13, 0x80, 0x02, static_cast<uint8_t>(length >> 8), static_cast<uint8_t>(length),
                           0x82, 0x01, 0x01, 0x83, 0x02, static_cast<uint8_t>(fileId >> 8),
                           static_cast<uint8_t>(fileId), 0x8A, 0x01, 0x05, 0xA1, 0x03, 0x8B, 0x01,
                           static_cast<uint8_t>(isProtected ? 0x03 : 0x02)};
    const int32_t created = CardCommandResult(wsc_->CreateFile(0x00, fcp, sizeof(fcp)), "Wsc::CreateFile()", true);
    if (created != OK)
        return created;
    int32_t write = 0;
    if (IsEsign()) {
        write = length != 0 ? wsc_->UpdateBinary(0, data, length) : 0;
    } else {
        for (uint32_t offset = 0; offset < length && write == 0; offset += kUpdateBinaryPiece) {
            const uint32_t piece = length - offset < kUpdateBinaryPiece ? length - offset : kUpdateBinaryPiece;
            write = wsc_->UpdateBinary(offset, data + offset, piece);
        }
    }
    if (write == 0)
        return OK;
    // A file with half its content must not stay behind: report the failure
    // and remove the file that was just created.
    Wsc::CoreLogResult(write, "Wsc::UpdateBinary()");
    CoreLogError(GetCoreLogTarget(), "Chyba pri zapisu na kartu, obsah souboru je nekonzistentni!");
    StoreLastError(write);
    const int32_t removed = wsc_->DeleteFile(0x02, fileId);
    Wsc::CoreLogResult(removed, "Wsc::DeleteFile()");
    return ERR_SCARD_FCE_FAILED;
}

int32_t StarcosCard::getKeyPath(const CardPrivateKeyRecord* record, uint32_t* path, uint32_t* count)
{
    if (record == nullptr)
        return ERR_INVALID_PARAMETER;
    return KeyPath(record->common.flags, record->dataPath, path, count);
}

int32_t StarcosCard::getKeyPath(const CardPublicKeyRecord* record, uint32_t* path, uint32_t* count)
{
    if (record == nullptr)
        return ERR_INVALID_PARAMETER;
    return KeyPath(record->common.flags, record->dataPath, path, count);
}

int32_t StarcosCard::KeyPath(uint32_t flags, const uint8_t* dataPath, uint32_t* path, uint32_t* count)
{
    if (path == nullptr || count == nullptr)
        return ERR_INVALID_PARAMETER;
    const uint32_t fileId = (static_cast<uint32_t>(dataPath[2]) << 8) | dataPath[3];
    if (flags & 0x80) {
        if (*count <= 2) {
            *count = 3;
            return ERR_BUFFER_TOO_SMALL;
        }
        path[0] = 0x3F00;
        path[1] = 0x0604;
        path[2] = fileId;
        *count = 3;
        return OK;
    }
    if (*count <= 4) {
        *count = 5;
        return ERR_BUFFER_TOO_SMALL;
    }
    path[0] = 0x3F00;
    path[1] = 0x3F50;
    path[2] = 0x3F20;
    path[3] = fileId;
    path[4] = (flags & 0x02) ? 0x0F01 : 0x0E01;
    *count = 5;
    return OK;
}

int32_t StarcosCard::Diagnostics()
{
    CoreLogInfo(GetCoreLogTarget(), "%s::Diagnostics()", ClassName());
    int32_t result = OK;
    if (!IsOpen()) {
        result = ERR_CARD_NOT_OPEN;
    } else if (IsEsign()) {
        result = SelectPath({0x3F00, 0x3F50, 0x3F10, 0x3F00, 0x3F50, 0x3F20, 0x0030}, 0);
    } else {
        result = SelectPath({0x3F00, 0x3F10, 0x3F00, 0x3F20, 0x0030}, 0);
    }
    CoreLogAtLevel(GetCoreLogTarget(), CoreResultLogLevel(result), "%s::Diagnostics() => %d", ClassName(), result);
    return result;
}

} // namespace Core
} // namespace Tarnel
