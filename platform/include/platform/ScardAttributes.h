// Reader attributes that pcsc-lite's readers may not report, derived from
// what SCardStatus tells about the card handle (reader name, protocol, ATR),
// in the form Windows returns them.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace qelwin {

struct ScardStatusInfo {
    std::string readerName;
    uint32_t protocol = 0; // Windows SCARD_PROTOCOL_* value
    std::vector<uint8_t> atr;
};

// True for the attributes StatusAttribute can produce.
bool IsStatusAttribute(uint32_t attributeId);

// The attribute's bytes: names as terminated narrow text, the protocol as a
// 32-bit little-endian word, the ATR as its bytes.
std::optional<std::vector<uint8_t>> StatusAttribute(uint32_t attributeId, const ScardStatusInfo& status);

} // namespace qelwin
