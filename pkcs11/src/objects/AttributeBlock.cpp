/*
 * Packs an AttributeBlock into the raw attribute area of a core object and unpacks it again. The
 * flags go through the object's flag calls, the remaining fields to fixed offsets behind them,
 * which reader and writer share. The identifier is limited to 64 bytes in both directions.
 */
#include "objects/AttributeBlock.h"

#include <cstring>

namespace Tarnel {
namespace Core {

namespace {

// Where the block's fields sit in the area, after the eight flag bytes.
constexpr uint32_t kIdOffset = CoreObject::AttributeFlagCount;
constexpr uint32_t kIdLengthOffset = kIdOffset + AttributeBlock::MaxIdLength;
constexpr uint32_t kApplicationOffset = kIdLengthOffset + sizeof(uint32_t);
constexpr uint32_t kEsignOffset = kApplicationOffset + 1;
// The eSign mark is the last byte of the layout, so testing its offset covers the whole block. A
// field added behind it has to take over this test.
static_assert(kEsignOffset < CoreObject::AttributeAreaSize, "the block fits the attribute area");

enum Flag : uint32_t { Token, Private, Exportable, Modifiable, Encrypt, Decrypt, Sign, Verify };

} // namespace

AttributeBlock AttributeBlock::Of(const CoreObject& object)
{
    AttributeBlock block;
    block.token = object.GetAttributeFlag(Token);
    block.isPrivate = object.GetAttributeFlag(Private);
    block.exportable = object.GetAttributeFlag(Exportable);
    block.modifiable = object.GetAttributeFlag(Modifiable);
    block.encrypt = object.GetAttributeFlag(Encrypt);
    block.decrypt = object.GetAttributeFlag(Decrypt);
    block.sign = object.GetAttributeFlag(Sign);
    block.verify = object.GetAttributeFlag(Verify);
    const uint8_t* area = object.GetAttributeArea();
    std::memcpy(&block.idLength, area + kIdLengthOffset, sizeof block.idLength);
    // The length comes from raw bytes; without the limit the copy below could run past the end of
    // block.id.
    if (block.idLength > MaxIdLength)
        block.idLength = MaxIdLength;
    std::memcpy(block.id, area + kIdOffset, block.idLength);
    block.application = area[kApplicationOffset] != 0;
    block.esign = area[kEsignOffset] != 0;
    return block;
}

void SetAttributes(CoreObject& object, const AttributeBlock& block)
{
    object.SetAttributeFlag(Token, block.token);
    object.SetAttributeFlag(Private, block.isPrivate);
    object.SetAttributeFlag(Exportable, block.exportable);
    object.SetAttributeFlag(Modifiable, block.modifiable);
    object.SetAttributeFlag(Encrypt, block.encrypt);
    object.SetAttributeFlag(Decrypt, block.decrypt);
    object.SetAttributeFlag(Sign, block.sign);
    object.SetAttributeFlag(Verify, block.verify);
    // Replaces the old identifier even when the block's is empty. To change a single field, start
    // from the block that Of returns.
    SetCryptokiIdBytes(object, block.id, block.idLength);
    uint8_t* area = object.GetAttributeArea();
    area[kApplicationOffset] = block.application ? 1 : 0;
    area[kEsignOffset] = block.esign ? 1 : 0;
}

void SetCryptokiIdBytes(CoreObject& object, const uint8_t* id, uint32_t length)
{
    // A length of 80 is cut to 64, and a null id counts as length 0 whatever length was given.
    if (id == nullptr || length > AttributeBlock::MaxIdLength)
        length = id == nullptr ? 0 : AttributeBlock::MaxIdLength;
    uint8_t* area = object.GetAttributeArea();
    // Clears the full field first, so a shorter identifier leaves no bytes of a longer one behind
    // it.
    std::memset(area + kIdOffset, 0, AttributeBlock::MaxIdLength);
    if (length > 0)
        std::memcpy(area + kIdOffset, id, length);
    std::memcpy(area + kIdLengthOffset, &length, sizeof length);
}

std::vector<uint8_t> GetCryptokiIdBytes(const CoreObject& object)
{
    const AttributeBlock block = AttributeBlock::Of(object);
    return std::vector<uint8_t>(block.id, block.id + block.idLength);
}

} // namespace Core
} // namespace Tarnel
