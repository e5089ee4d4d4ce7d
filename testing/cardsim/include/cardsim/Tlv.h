// BER-TLV objects of one nesting level, as the card reads them from commands.
#pragma once
#include "cardsim/Bytes.h"

namespace CardSim {

struct Tlv {
    uint32_t tag = 0;   // one to three tag bytes, big-endian (7F49 = 0x7F49)
    Bytes value;
    Bytes encoded;      // tag, length and value as they stood in the input
};

// Parses a sequence of TLV objects. Bounded: at most maxCount objects, tags of
// at most 3 bytes, lengths of at most 3 bytes, never reading past size.
// Returns false on malformed input (objects parsed so far stay in out).
bool ParseTlvs(const uint8_t* data, size_t size, std::vector<Tlv>& out, size_t maxCount = 256);
bool ParseTlvs(const Bytes& data, std::vector<Tlv>& out, size_t maxCount = 256);

// The first object with this tag, or nullptr.
const Tlv* FindTlv(const std::vector<Tlv>& list, uint32_t tag);

Bytes EncodeLength(size_t length);
Bytes EncodeTlv(uint32_t tag, const Bytes& value);

} // namespace CardSim
