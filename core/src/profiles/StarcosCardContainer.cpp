// Containers: creating one under a unique label (renamed with " (2)" to
// " (9)" on request), changing its flags, and deleting it with or without
// its contents. Contents beyond what one pass handles are refused before
// anything is deleted, so the container record never goes while objects
// that name it as owner stay on the card.
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "common/CoreResult.h"
#include "core/CoreLog.h"
#include "core/CoreTextConv.h"
#include "core/StarcosCard.h"
#include "core/Wsc.h"
#include "platform/WinError.h"
#include "platform/WinErrorExtra.h"
#include "base/LogHex.h"
#include "profiles/ProfileTexts.h"

namespace Tarnel {
namespace Core {

namespace {

// Records of one kind that DeleteContainer handles in one pass.
constexpr uint32_t kContentsPerKind = 20;

const char* DefaultWord(uint32_t flags)
{
    static const char* const object[] = {"Object", "Objekt", "Objekt"};
    if (flags == 8)
        return "Duora";
    return object[WordLanguage()];
}


} // namespace

// Whether a container record with this label is on the card: 0 free, 125
// taken, 102 a failed search. The search result is kept in *searchResult.
int32_t StarcosCard::ContainerLabelTaken(const std::string& label, int32_t* searchResult)
{
    const size_t width = cardType_ == CardTypeStarcos30 ? 0x28 : 0x50;
    std::vector<uint8_t> pattern{0x01, static_cast<uint8_t>(width)};
    pattern.insert(pattern.end(), label.begin(), label.end());
    pattern.resize(2 + width, ' ');
    // Room for every record number (1 to 255): the search reads as many
    // records as it may report, and a label past the first few must be seen.
    uint8_t found[255];
    int32_t count = sizeof(found);
    const bool useSearch =
        cardType_ == CardTypeStarcos30 && (GetProtocolMask() & wsc_->GetActiveProtocol()) != 0;
    const int32_t search =
        useSearch ? wsc_->SearchRecord(0x04, 0x01, pattern.data(), static_cast<uint32_t>(pattern.size()), found,
                                       &count)
                  : wsc_->SearchRecordByReading(0x04, 0x01, pattern.data(), static_cast<uint32_t>(pattern.size()),
                                                found, &count, cardType_ == CardTypeStarcos30);
    if (search == static_cast<int32_t>(qelwin::ERROR_NOT_FOUND) || (search == 0 && count <= 0)) {
        *searchResult = 0;
        return OK;
    }
    *searchResult = search;
    if (search != 0) {
        Wsc::CoreLogResult(search, "Wsc::SearchRecord()");
        return ERR_SCARD_FCE_FAILED;
    }
    return ERR_CARD_CONTAINER_NAME_EXISTS;
}

int32_t StarcosCard::CreateContainer(const std::wstring& name, uint32_t flags, uint32_t kind,
                                     CardContainerRecord** container, bool rename)
{
    const bool narrowAnsi = cardType_ == CardTypeStarcos30;
    std::vector<char> converted(name.size() * 4 + 1, '\0');
    bool convertible = true;
    if (!name.empty()) {
        convertible = (narrowAnsi ? WideToAnsi(name.c_str(), converted.data(), converted.size())
                                  : WideToUtf8(name.c_str(), converted.data(), converted.size())) != 0;
    }
    const std::string narrowName = CutText(std::string(converted.data()), 80, !narrowAnsi);
    const char* narrow = narrowName.c_str();
    if (narrowAnsi)
        CoreLogInfo(GetCoreLogTarget(), "%s::CreateContainer('%s', 0x%X, %d, 0x%X, %d)", ClassName(),
                    name.empty() ? "(null)" : narrow, flags, static_cast<int>(kind), Hex(container), rename ? 1 : 0);
    else
        CoreLogInfo(GetCoreLogTarget(), "%s::CreateContainer('%ls', 0x%X, %d, 0x%X, %d)", ClassName(), name.c_str(),
                    flags, static_cast<int>(kind), Hex(container), rename ? 1 : 0);

    int32_t result = OK;
    int32_t searchResult = 0;
    CardContainerRecord* made = nullptr;
    List<CardContainerRecord>* list = nullptr;
    if (container == nullptr || !convertible)
        result = ERR_INVALID_PARAMETER;
    else if (!IsOpen())
        result = ERR_CARD_NOT_OPEN;
    else if ((list = GetContainerList(false)) == nullptr)
        result = ERR_OPERATION_FAILED;
    if (result == OK && cardType_ == CardTypeStarcos37)
        result = Authenticate();

    CardContainerRecord record(this);
    record.common.cardType = cardType_;
    if (result == OK) {
        if (cardType_ == CardTypeStarcos30)
            result = SelectPath(GetFileIdTable().containerRecordsPath, 0);
        else
            result = GetFreeMetaDataContainerRecordId(&record.recordNumber, 0);
    }

    bool renamed = false;
    if (result == OK) {
        record.SetCreationTimeNow();
        const size_t limit = record.LabelLimit();
        std::string label;
        if (narrow[0] != '\0') {
            label = CutText(narrowName, limit, !narrowAnsi);
        } else {
            const char* t = record.common.creationTime;
            char text[96];
            std::snprintf(text, sizeof(text), "%s %.2s/%.2s/%.4s %.2s:%.2s:%.2s", DefaultWord(flags), t, t + 2, t + 4,
                          t + 8, t + 10, t + 12);
            label.assign(text, strnlen(text, limit));
        }
        result = ContainerLabelTaken(label, &searchResult);
        if (result == ERR_CARD_CONTAINER_NAME_EXISTS && rename) {
            const std::string base = CutText(label, limit - 4, !narrowAnsi);
            for (char digit = '2'; digit <= '9' && result == ERR_CARD_CONTAINER_NAME_EXISTS; ++digit) {
                label = base + " (" + digit + ")";
                result = ContainerLabelTaken(label, &searchResult);
            }
            renamed = result == OK;
        }
        if (result == OK && !record.SetLabel(label.c_str()))
            result = ERR_INVALID_PARAMETER;
    }

    if (result == OK) {
        const uint32_t listId = list->Add(record);
        made = listId != 0 ? list->GetById(listId) : nullptr;
        if (made == nullptr) {
            result = ERR_NO_MEMORY;
        } else {
            uint32_t objectId = 0;
            result = GetActualObjectId(&objectId, 0);
            if (result == OK) {
                made->SetObjectId(objectId);
                made->common.flags = flags;
                made->common.accessClass = 0x01;
                made->containerKind = kind;
                result = WriteMetaDataContainer(made, 0);
            }
            if (result != OK) {
                list->Remove(listId);
                made = nullptr;
            }
        }
    }
    if (result == OK) {
        *container = made;
        if (renamed)
            result = WARN_CARD_CONTAINER_NAME_CHANGED;
    }
    StoreLastError(searchResult);
    CoreLogAtLevel(GetCoreLogTarget(), CoreResultLogLevel(result), "%s::CreateContainer() => %d, *containerRecord=0x%X",
                   ClassName(), result, Hex(made));
    return result;
}

int32_t StarcosCard::UpdateContainer(CardContainerRecord* container, uint32_t newFlags)
{
    CoreLogInfo(GetCoreLogTarget(), "%s::UpdateContainer(0x%X, 0x%X)", ClassName(), Hex(container), newFlags);
    int32_t result = OK;
    if (container == nullptr)
        result = ERR_INVALID_PARAMETER;
    else if (!IsOpen())
        result = ERR_CARD_NOT_OPEN;
    if (result == OK && cardType_ == CardTypeStarcos37)
        result = Authenticate();
    if (result == OK) {
        const uint32_t oldFlags = container->common.flags;
        container->common.flags = newFlags;
        result = UpdateMetaDataContainer(container, 0);
        if (result != OK)
            container->common.flags = oldFlags;
    }
    CoreLogAtLevel(GetCoreLogTarget(), CoreResultLogLevel(result), "%s::UpdateContainer() => %d", ClassName(), result);
    return result;
}

int32_t StarcosCard::DeleteContainerContents(CardContainerRecord* container, bool deleteContents,
                                             bool keepBuiltInRoots, bool* keptRoot)
{
    // One more than handled, to see when a kind has more.
    CardFileStorageRecord* storages[kContentsPerKind + 1];
    CardCertificateRecord* certificates[kContentsPerKind + 1];
    CardPublicKeyRecord* publicKeys[kContentsPerKind + 1];
    CardPrivateKeyRecord* privateKeys[kContentsPerKind + 1];
    const int32_t counts[] = {
        FindFileStorages(container, kContentsPerKind, storages),
        FindCertificates(container, kContentsPerKind, certificates),
        FindPublicKeys(container, kContentsPerKind, publicKeys),
        FindPrivateKeys(container, kContentsPerKind, privateKeys),
    };
    for (int32_t count : counts) {
        if (count < 0)
            return ERR_OPERATION_FAILED;
        if (static_cast<uint32_t>(count) > kContentsPerKind) {
            CoreLogError(GetCoreLogTarget(), "%s::DeleteContainer() => more than %u objects of one kind",
                         ClassName(), static_cast<unsigned>(kContentsPerKind));
            return ERR_OPERATION_FAILED;
        }
    }
    if (!deleteContents) {
        for (int32_t count : counts) {
            if (count > 0)
                return ERR_CARD_CONTAINER_NOT_EMPTY;
        }
        return OK;
    }
    for (int32_t i = 0; i < counts[0]; ++i) {
        const int32_t result = (storages[i]->common.flags & 0x04) ? DeleteCertificateRequest(storages[i])
                                                                  : DeleteFileStorage(storages[i]);
        if (result != OK)
            return result;
    }
    for (int32_t i = 0; i < counts[1]; ++i) {
        if (keepBuiltInRoots) {
            uint8_t builtIn = 0;
            const int32_t result = isBuiltInRootCert(&builtIn, certificates[i]);
            if (result != OK)
                return result;
            if (builtIn) {
                *keptRoot = true;
                continue;
            }
        }
        // The container goes below, once: not with each certificate.
        const int32_t result = DeleteCertificate(certificates[i], true);
        if (result != OK)
            return result;
    }
    for (int32_t i = 0; i < counts[2]; ++i) {
        const int32_t result = DeleteKeyPair(nullptr, publicKeys[i]);
        if (result != OK)
            return result;
    }
    for (int32_t i = 0; i < counts[3]; ++i) {
        const int32_t result = DeleteKeyPair(privateKeys[i], nullptr);
        if (result != OK)
            return result;
    }
    return OK;
}

int32_t StarcosCard::DeleteContainer(CardContainerRecord* container, bool deleteContents, bool keepBuiltInRoots)
{
    CoreLogInfo(GetCoreLogTarget(), "%s::DeleteContainer(0x%X, %d, %d)", ClassName(), Hex(container),
                deleteContents ? 1 : 0, keepBuiltInRoots ? 1 : 0);
    int32_t result = OK;
    if (container == nullptr)
        result = ERR_INVALID_PARAMETER;
    else if (!IsOpen())
        result = ERR_CARD_NOT_OPEN;
    else if (!GetMetaData(0x78, false))
        result = ERR_OPERATION_FAILED;
    if (result == OK && cardType_ == CardTypeStarcos37)
        result = Authenticate();
    bool keptRoot = false;
    if (result == OK)
        result = DeleteContainerContents(container, deleteContents, keepBuiltInRoots, &keptRoot);
    if (result == OK && !keptRoot) {
        result = DeleteMetaDataContainer(container, 0);
        if (result == OK) {
            List<CardContainerRecord>* list = GetContainerList(false);
            if (const uint32_t id = list != nullptr ? list->IdOf(container) : 0)
                list->Remove(id);
        }
    }
    CoreLogAtLevel(GetCoreLogTarget(), CoreResultLogLevel(result), "%s::DeleteContainer() => %d", ClassName(), result);
    return result;
}

} // namespace Core
} // namespace Tarnel
