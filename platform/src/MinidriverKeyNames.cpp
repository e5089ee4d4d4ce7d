/*
 * Walks the container map of the card in the reader and collects each valid, named container whose
 * public key can be read; other records are passed over.
 */
#include "MinidriverKeyNames.h"

#include "MinidriverCard.h"

namespace qelwin {

std::vector<MinidriverKeyName> MinidriverKeyNames(const std::wstring& reader)
{
    std::vector<MinidriverKeyName> names;
    LoadedMinidriver minidriver;
    if (minidriver.module == nullptr || reader.empty())
        return names;
    MinidriverCardContext context(minidriver.module, reader);
    CARD_DATA* table = context.Table();
    std::vector<CONTAINER_MAP_RECORD> records;
    if (table == nullptr || !ReadContainerMap(table, records))
        return names;
    // The index is the container's number for the minidriver, so it counts skipped records too:
    // with record 0 invalid, the key of record 1 is still asked for as 1.
    for (size_t index = 0; index < records.size(); ++index) {
        const CONTAINER_MAP_RECORD& record = records[index];
        if ((record.bFlags & CONTAINER_MAP_VALID_CONTAINER) == 0)
            continue;
        MinidriverKeyName key;
        key.name = ContainerNameOf(record);
        DWORD keySpec = 0;
        if (key.name.empty() ||
            !ContainerPublicKey(table, static_cast<BYTE>(index), key.modulus, key.exponent, keySpec))
            continue;
        key.keySpec = keySpec;
        names.push_back(std::move(key));
    }
    return names;
}

} // namespace qelwin
