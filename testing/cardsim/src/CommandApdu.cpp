/*
 * Converts between raw command bytes and CommandApdu, in the short and extended length forms of
 * ISO 7816-4. The parser tells the forms apart by the fifth byte and the total size, which must
 * match exactly. Encode writes the same layouts back.
 */
#include "cardsim/CommandApdu.h"

namespace CardSim {

size_t CommandApdu::ExpectedLength() const
{
    if (!hasLe)
        return 0;
    // A zero Le asks for the maximum, so hasLe is what tells it from an absent one.
    if (le == 0)
        return extended ? 65536 : 256;
    return le;
}

Bytes CommandApdu::Encode() const
{
    Bytes out = Header();
    // Content that does not fit forces the extended form: 256 data bytes or Le 257 do, while Le
    // 256 still fits as a short 00.
    bool ext = extended || data.size() > 255 || (hasLe && le > 256);
    if (!data.empty()) {
        if (ext)
            Append(out, {0x00, static_cast<uint8_t>(data.size() >> 8), static_cast<uint8_t>(data.size())});
        else
            out.push_back(static_cast<uint8_t>(data.size()));
        Append(out, data);
    }
    if (hasLe) {
        if (ext) {
            // Without data no Lc has written the zero that marks the extended form, so Le brings
            // its own.
            if (data.empty())
                out.push_back(0x00);
            Append(out, {static_cast<uint8_t>(le >> 8), static_cast<uint8_t>(le)});
        } else {
            out.push_back(static_cast<uint8_t>(le));
        }
    }
    return out;
}

// On failure out may already be partly filled, so callers must go by the result.
bool ParseCommandApdu(const uint8_t* data, size_t size, CommandApdu& out)
{
    if (size < 4 || size > kMaxCommandLength)
        return false;
    out = CommandApdu{};
    out.cla = data[0];
    out.ins = data[1];
    out.p1 = data[2];
    out.p2 = data[3];
    if (size == 4)
        return true;
    if (size == 5) {
        out.hasLe = true;
        out.le = data[4];
        return true;
    }
    if (data[4] != 0) {
        size_t lc = data[4];
        if (size == 5 + lc) {
            out.data.assign(data + 5, data + 5 + lc);
            return true;
        }
        if (size == 6 + lc) {
            out.data.assign(data + 5, data + 5 + lc);
            out.hasLe = true;
            out.le = data[size - 1];
            return true;
        }
        return false;
    }
    out.extended = true;
    if (size < 7)
        return false;
    if (size == 7) {
        out.hasLe = true;
        out.le = BigEndian(data + 5, 2);
        return true;
    }
    // Lc 0x0100 allows a total of 263 bytes without Le or 265 with it.
    size_t lc = BigEndian(data + 5, 2);
    if (lc == 0)
        return false;
    if (size == 7 + lc) {
        out.data.assign(data + 7, data + 7 + lc);
        return true;
    }
    if (size == 9 + lc) {
        out.data.assign(data + 7, data + 7 + lc);
        out.hasLe = true;
        out.le = BigEndian(data + size - 2, 2);
        return true;
    }
    return false;
}

bool ParseCommandApdu(const Bytes& data, CommandApdu& out)
{
    return ParseCommandApdu(data.data(), data.size(), out);
}

} // namespace CardSim
