/*
 * Keeps its own copy of the given bytes; null data gives an empty one, whatever the length.
 */
#include "core/CardBytes.h"

namespace Tarnel {
namespace Core {

CardBytes::CardBytes(const uint8_t* data, uint32_t length)
    : data_(data != nullptr ? std::vector<uint8_t>(data, data + length) : std::vector<uint8_t>())
{
}

CardBytes::~CardBytes() = default;

} // namespace Core
} // namespace Tarnel
