/*
 * Copies the file content into its own vector, which stays empty when data is null.
 */
#include "core/CardFileStorage.h"

namespace Tarnel {
namespace Core {

CardFileStorage::CardFileStorage(const uint8_t* data, uint32_t length)
    : data_(data != nullptr ? std::vector<uint8_t>(data, data + length) : std::vector<uint8_t>())
{
}

CardFileStorage::~CardFileStorage() = default;

} // namespace Core
} // namespace Tarnel
