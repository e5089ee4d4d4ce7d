// File storages and certificate requests: byte strings kept on the card
// with a record in the file-storage record file and a content file. A
// certificate request is a file storage with flags 4, owned by the
// container of its key pair.
#include <cstdint>
#include <memory>
#include <new>
#include <string>
#include <vector>

#include "common/CoreResult.h"
#include "core/CoreLog.h"
#include "core/CoreTextConv.h"
#include "core/StarcosCard.h"
#include "base/LogHex.h"
#include "profiles/ProfileTexts.h"

namespace Tarnel {
namespace Core {

namespace {

constexpr uint32_t kRequestFlags = 0x04;

const wchar_t* RequestWord()
{
    static const wchar_t* const words[] = {L"Certificate request", L"\u017d\u00e1dost o certifik\u00e1t",
                                           L"\u017diados\u0165 o certifik\u00e1t"};
    return words[WordLanguage()];
}

const wchar_t* FileWord()
{
    static const wchar_t* const words[] = {L"File", L"Soubor", L"S\u00fabor"};
    return words[WordLanguage()];
}

// "<base> #<number>", the base shortened so that the whole fits a label.
std::string Numbered(const std::string& base, unsigned number)
{
    const std::string suffix = " #" + std::to_string(number);
    return CutText(base, 80 - suffix.size(), true) + suffix;
}

} // namespace

int32_t StarcosCard::CreateCertificateRequest(const uint8_t* request, uint32_t length, CardContainerRecord* container,
                                              CardFileStorageRecord** record)
{
    CoreLogInfo(GetCoreLogTarget(), "%s::CreateCertificateRequest(0x%X, 0x%X, 0x%X)", ClassName(), Hex(request),
                Hex(container), Hex(record));
    int32_t result = OK;
    CardFileStorageRecord* made = nullptr;
    if (request == nullptr || length == 0 || container == nullptr || record == nullptr)
        result = ERR_INVALID_PARAMETER;
    else if (!IsOpen())
        result = ERR_CARD_NOT_OPEN;
    if (result == OK)
        result = CreateFileStorage(RequestWord(), container->GetObjectId(), kRequestFlags, request, length, &made, false);
    if (result == OK)
        *record = made;
    CoreLogAtLevel(GetCoreLogTarget(), CoreResultLogLevel(result),
                   "%s::CreateCertificateRequest() => %d, *fileStorageRecord=0x%X", ClassName(), result, Hex(made));
    return result;
}

int32_t StarcosCard::DeleteCertificateRequest(CardFileStorageRecord* record)
{
    CoreLogInfo(GetCoreLogTarget(), "%s::DeleteCertificateRequest(0x%X)", ClassName(), Hex(record));
    int32_t result = OK;
    if (record == nullptr)
        result = ERR_INVALID_PARAMETER;
    else if (!IsOpen())
        result = ERR_CARD_NOT_OPEN;
    else
        result = DeleteFileStorage(record);
    CoreLogAtLevel(GetCoreLogTarget(), CoreResultLogLevel(result), "%s::DeleteCertificateRequest() => %d", ClassName(),
                   result);
    return result;
}

int32_t StarcosCard::CreateFileStorage(const std::wstring& label, uint32_t ownerObjectId, uint32_t flags,
                                       const uint8_t* data, uint32_t length, CardFileStorageRecord** record,
                                       bool isProtected)
{
    const bool ansi = cardType_ == CardTypeStarcos30;
    std::vector<char> converted(label.size() * 4 + 1, '\0');
    bool convertible = true;
    if (!label.empty())
        convertible = (ansi ? WideToAnsi(label.c_str(), converted.data(), converted.size())
                            : WideToUtf8(label.c_str(), converted.data(), converted.size())) != 0;
    const std::string narrow = CutText(converted.data(), 80, !ansi);
    if (cardType_ == CardTypeStarcos35)
        CoreLogInfo(GetCoreLogTarget(), "%s::CreateFileStorage('%ls', 0x%X, 0x%X, 0x%X, 0x%X)", ClassName(),
                    label.c_str(), ownerObjectId, flags, Hex(data), Hex(record));
    else
        CoreLogInfo(GetCoreLogTarget(), "%s::CreateFileStorage('%s', 0x%X, 0x%X, 0x%X, 0x%X)", ClassName(),
                    narrow.empty() ? "(null)" : narrow.c_str(), ownerObjectId, flags, Hex(data), Hex(record));

    // On the eSign profiles a protected storage is made without leaving
    // the application directory, where the PIN that guards it was verified.
    const int mode = IsEsign() && isProtected ? 3 : 0;
    int32_t result = OK;
    List<CardFileStorageRecord>* list = nullptr;
    if (data == nullptr || length == 0 || record == nullptr || !convertible || (ansi && narrow.empty()))
        result = ERR_INVALID_PARAMETER;
    else if (length > 0xFFFF)
        result = ERR_INVALID_PARAMETER; // a content file has a two-byte size
    else if (!IsOpen())
        result = ERR_CARD_NOT_OPEN;
    if (result == OK && cardType_ == CardTypeStarcos37)
        result = Authenticate();
    if (result == OK) {
        list = IsEsign() ? GetFileStorageListEx(false, mode) : GetFileStorageList(false);
        if (list == nullptr)
            result = ERR_OPERATION_FAILED;
    }
    uint32_t listId = 0;
    CardFileStorageRecord* made = nullptr;
    if (result == OK) {
        try {
            CardFileStorageRecord prepared(this);
            prepared.common.cardType = cardType_;
            prepared.fileStorage = std::make_unique<CardFileStorage>(data, length);
            listId = list->Add(prepared);
        } catch (const std::bad_alloc&) {
            listId = 0;
        }
        made = listId != 0 ? list->GetById(listId) : nullptr;
        if (made == nullptr)
            result = ERR_NO_MEMORY;
    }
    if (result == OK && !ansi)
        result = GetFreeMetaDataFileStorageRecordId(&made->recordNumber, mode);
    bool written = false;
    uint32_t objectId = 0;
    if (result == OK)
        result = GetActualObjectId(&objectId, ansi ? 0 : 1);
    if (result == OK) {
        std::string text;
        if (ansi) {
            text = CutText(narrow, 40, false);
        } else if (narrow.empty()) {
            char word[81] = {};
            WideToUtf8(FileWord(), word, sizeof(word));
            text = Numbered(word, made->recordNumber);
        } else {
            text = flags == kRequestFlags ? Numbered(narrow, made->recordNumber) : narrow;
        }
        if (!made->SetLabel(text.c_str()))
            result = ERR_INVALID_PARAMETER;
        made->SetObjectId(objectId);
        made->common.flags = flags;
        made->SetCreationTimeNow();
        made->common.accessClass = isProtected ? 0x03 : 0x00;
        made->SetContainerId(ownerObjectId);
        if (IsEsign()) {
            made->dataPath[0] = static_cast<uint8_t>(objectId >> 8);
            made->dataPath[1] = static_cast<uint8_t>(objectId);
            made->dataPath[2] = made->dataPath[3] = 0x00;
        } else {
            made->dataPath[0] = 0x3F;
            made->dataPath[1] = 0x20;
            made->dataPath[2] = static_cast<uint8_t>(objectId >> 8);
            made->dataPath[3] = static_cast<uint8_t>(objectId);
        }
        made->dataLength = length;
    }
    if (result == OK) {
        result = WriteMetaDataFileStorage(made, 1);
        written = result == OK;
    }
    if (result == OK && mode == 3)
        result = SelectParentDf();
    if (result == OK) {
        const uint32_t application[] = {0x3F00, 0x3F50};
        result = CreateDataFile(static_cast<uint16_t>(objectId), application, 2, data, length, isProtected, mode);
    }
    if (result != OK && listId != 0) {
        if (written)
            DeleteMetaDataFileStorage(made, 0);
        list->Remove(listId);
        made = nullptr;
    }
    if (result == OK)
        *record = made;
    CoreLogAtLevel(GetCoreLogTarget(), CoreResultLogLevel(result),
                   "%s::CreateFileStorage() => %d, *fileStorageRecord=0x%X", ClassName(), result, Hex(made));
    return result;
}

int32_t StarcosCard::UpdateFileStorageAttr(CardFileStorageRecord* record)
{
    CoreLogInfo(GetCoreLogTarget(), "%s::UpdateFileStorageAttr(0x%X)", ClassName(), Hex(record));
    int32_t result = AttributeUpdateAllowed(record != nullptr);
    if (result == OK && RecordsRewritten())
        result = UpdateMetaDataFileStorage(record, 0);
    CoreLogAtLevel(GetCoreLogTarget(), CoreResultLogLevel(result), "%s::UpdateFileStorageAttr() => %d", ClassName(),
                   result);
    return result;
}

int32_t StarcosCard::DeleteFileStorage(CardFileStorageRecord* record)
{
    CoreLogInfo(GetCoreLogTarget(), "%s::DeleteFileStorage(0x%X)", ClassName(), Hex(record));
    int32_t result = OK;
    if (record == nullptr)
        result = ERR_INVALID_PARAMETER;
    else if (!IsOpen())
        result = ERR_CARD_NOT_OPEN;
    if (result == OK && cardType_ == CardTypeStarcos37)
        result = Authenticate();
    int32_t deleteResult = 0;
    if (result == OK)
        result = DeleteContentFile(static_cast<uint16_t>(record->GetObjectId()), false, &deleteResult);
    if (result == OK)
        result = DeleteMetaDataFileStorage(record, 0);
    if (result == OK) {
        if (const uint32_t id = fileStorages_.IdOf(record))
            fileStorages_.Remove(id);
    }
    CoreLogAtLevel(GetCoreLogTarget(), CoreResultLogLevel(result), "%s::DeleteFileStorage() => %d", ClassName(),
                   result);
    return result;
}

int32_t StarcosCard::ExportCardFileStorage(CardFileStorageRecord* record, int mode)
{
    CoreLogInfo(GetCoreLogTarget(), "%s::ExportCardFileStorage(0x%X, %d)", ClassName(), Hex(record), mode);
    int32_t result = OK;
    if (record == nullptr)
        result = ERR_INVALID_PARAMETER;
    else if (!IsOpen())
        result = ERR_CARD_NOT_OPEN;
    if (result == OK) {
        record->fileStorage.reset();
        const uint32_t fileId = record->GetObjectId() & 0xFFFF;
        const std::vector<uint32_t> path = IsEsign() ? std::vector<uint32_t>{0x3F00, 0x3F50, fileId}
                                                     : std::vector<uint32_t>{0x3F00, 0x3F20, fileId};
        std::vector<uint8_t> content;
        result = ReadContentFile(path, mode, record->dataLength, true, &content);
        if (result == OK) {
            try {
                record->fileStorage =
                    std::make_unique<CardFileStorage>(content.data(), static_cast<uint32_t>(content.size()));
            } catch (const std::bad_alloc&) {
                result = ERR_NO_MEMORY;
            }
        }
    }
    CoreLogAtLevel(GetCoreLogTarget(), CoreResultLogLevel(result), "%s::ExportCardFileStorage() => %d", ClassName(),
                   result);
    return result;
}

} // namespace Core
} // namespace Tarnel
