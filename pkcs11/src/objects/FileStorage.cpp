/*
 * Keeps its own copy of the file's bytes; a later SetFileStorage replaces bytes and id together,
 * and null data empties it whatever the length.
 */
#include "objects/FileStorage.h"

namespace Tarnel {
namespace Core {

FileStorage::FileStorage() : CoreObject(KindFileStorage) {}

FileStorage::~FileStorage() = default;

void FileStorage::SetFileStorage(uint32_t cardObjectId, const uint8_t* data, uint32_t length)
{
    if (data == nullptr)
        data_.clear();
    else
        data_.assign(data, data + length);
    SetCardObjectId(cardObjectId);
}

} // namespace Core
} // namespace Tarnel
