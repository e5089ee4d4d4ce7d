// Erasing a card down to its reserved containers: every other container
// with everything in it, then every file storage left.
#include "common/CoreResult.h"
#include "core/CoreLog.h"
#include "core/StarcosCard.h"

namespace Tarnel {
namespace Core {

int32_t StarcosCard::EraseCard(bool keepBuiltInRoots)
{
    CoreLogInfo(GetCoreLogTarget(), "%s::EraseCard(%d)", ClassName(), keepBuiltInRoots ? 1 : 0);
    int32_t result = OK;
    List<CardContainerRecord>* containers = nullptr;
    List<CardFileStorageRecord>* storages = nullptr;
    if (!IsOpen())
        result = ERR_CARD_NOT_OPEN;
    else if ((containers = GetContainerList(false)) == nullptr || (storages = GetFileStorageList(false)) == nullptr)
        result = ERR_OPERATION_FAILED;
    // Each next entry is taken before the current one goes from the list.
    // Entries that no longer stand for a card record are passed over.
    uint32_t id = 0;
    CardContainerRecord* container = result == OK ? containers->GetFirst(&id) : nullptr;
    while (container != nullptr && result == OK) {
        uint32_t nextId = id;
        CardContainerRecord* next = containers->GetNext(&nextId);
        if (container->recordNumber != 0 && !IsReservedObjectId(container->GetObjectId()))
            result = DeleteContainer(container, true, keepBuiltInRoots);
        container = next;
        id = nextId;
    }
    CardFileStorageRecord* storage = result == OK ? storages->GetFirst(&id) : nullptr;
    while (storage != nullptr && result == OK) {
        uint32_t nextId = id;
        CardFileStorageRecord* next = storages->GetNext(&nextId);
        if (storage->recordNumber != 0)
            result = DeleteFileStorage(storage);
        storage = next;
        id = nextId;
    }
    CoreLogAtLevel(GetCoreLogTarget(), CoreResultLogLevel(result), "%s::EraseCard() => %d", ClassName(), result);
    return result;
}

} // namespace Core
} // namespace Tarnel
