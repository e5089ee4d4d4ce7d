// Descriptors of the qualified-signature key slots that the eSign cards'
// personalisation prepared, and the constant slot tables of the profiles.
#pragma once

#include <cstdint>
#include <vector>

namespace Tarnel {
namespace Core {

struct EsignKeySlot {
    uint8_t recordNumber;  // record in the key-description file 3F00/0604/0013
    uint8_t keyNumber;     // the card's key reference, sent as 84 03 80 kk 00
    uint8_t reserved[2];
    uint32_t privateKeyId; // objectId of the private-key record
    uint32_t publicKeyId;  // objectId of the public-key record
    uint32_t accessClass;
};
static_assert(sizeof(EsignKeySlot) == 16, "EsignKeySlot is a 16-byte descriptor");

// Key-type bytes of the eSign queries.
constexpr uint8_t kEsignKeyTypeRsa2048 = 0x82;
constexpr uint8_t kEsignKeyTypeRsa4096 = 0x84;
constexpr uint8_t kEsignKeyTypeEcc = 0x40;

// The process-wide empty table (cards without eSign slots, unknown key types).
const std::vector<EsignKeySlot>& EmptyEsignKeySlots();
// The Starcos 3.5 eSign profile's table for a key type (only 0x82 has slots).
const std::vector<EsignKeySlot>& Starcos35eSignKeySlots(uint8_t keyType);
// The Starcos 3.7 profile's table for a key type (0x40, 0x82 and 0x84).
const std::vector<EsignKeySlot>& Starcos37KeySlots(uint8_t keyType);

} // namespace Core
} // namespace Tarnel
