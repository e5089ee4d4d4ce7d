// The attribute block the module keeps in a core object's attribute area:
// the eight flags of the area, the computed key identifier and its length,
// and the application and eSign marks of the card record.
#pragma once

#include <cstdint>
#include <vector>

#include "core/CoreObject.h"

namespace Tarnel {
namespace Core {

struct AttributeBlock {
    static constexpr uint32_t MaxIdLength = 64;

    bool token = false;
    bool isPrivate = false;
    // Certificates, public keys and data files of the card; for a public
    // key CKA_TRUSTED is its negation, for a private key CKA_EXTRACTABLE.
    bool exportable = false;
    bool modifiable = false;
    bool encrypt = false;
    bool decrypt = false;
    bool sign = false;
    bool verify = false;
    uint8_t id[MaxIdLength] = {};
    uint32_t idLength = 0;
    bool application = false;
    bool esign = false;

    // The block an object holds.
    static AttributeBlock Of(const CoreObject& object);
};

// Copies a whole block into the object's attribute area.
void SetAttributes(CoreObject& object, const AttributeBlock& block);
// Copies a key identifier (at most 64 bytes are kept) into the block.
void SetCryptokiIdBytes(CoreObject& object, const uint8_t* id, uint32_t length);
// The key identifier the block holds.
std::vector<uint8_t> GetCryptokiIdBytes(const CoreObject& object);

} // namespace Core
} // namespace Tarnel
