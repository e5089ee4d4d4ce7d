// Finding the card record of an object by the object id it came from.
#pragma once

#include <cstdint>

#include "core/List.h"

namespace Tarnel {
namespace Pkcs11 {

// The record of a list whose object id is `objectId`, none when gone.
template <typename Record>
Record* RecordById(Core::List<Record>* list, uint32_t objectId)
{
    if (list == nullptr)
        return nullptr;
    uint32_t id = 0;
    for (Record* record = list->GetFirst(&id); record != nullptr; record = list->GetNext(&id))
        if (record->GetObjectId() == objectId)
            return record;
    return nullptr;
}

} // namespace Pkcs11
} // namespace Tarnel
