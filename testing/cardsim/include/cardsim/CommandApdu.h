// A command APDU as the card receives it (ISO/IEC 7816-3 cases 1 to 4,
// short and extended length).
#pragma once
#include "cardsim/Bytes.h"

namespace CardSim {

struct CommandApdu {
    uint8_t cla = 0;
    uint8_t ins = 0;
    uint8_t p1 = 0;
    uint8_t p2 = 0;
    Bytes data;
    bool hasLe = false;
    uint32_t le = 0;        // as sent: 0 means "maximum" (256 or 65536)
    bool extended = false;

    // Le turned into a byte count (0 -> 256 or 65536); 0 when no Le.
    size_t ExpectedLength() const;
    Bytes Header() const { return {cla, ins, p1, p2}; }
    Bytes Encode() const;
};

// Largest command the card accepts (extended case 4 with 65535 data bytes).
constexpr size_t kMaxCommandLength = 4 + 3 + 65535 + 2;

// Parses one command. Returns false when the length fields do not match the
// command's length, or the command is shorter than 4 or longer than the maximum.
bool ParseCommandApdu(const uint8_t* data, size_t size, CommandApdu& out);
bool ParseCommandApdu(const Bytes& data, CommandApdu& out);

} // namespace CardSim
