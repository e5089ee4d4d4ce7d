#include "cardsim/Tlv.h"

namespace CardSim {

bool ParseTlvs(const uint8_t* data, size_t size, std::vector<Tlv>& out, size_t maxCount)
{
    size_t pos = 0;
    while (pos < size) {
        if (out.size() >= maxCount)
            return false;
        size_t start = pos;
        uint32_t tag = data[pos++];
        if ((tag & 0x1F) == 0x1F) {
            int more = 0;
            do {
                if (pos >= size || ++more > 2)
                    return false;
                tag = tag << 8 | data[pos];
            } while (data[pos++] & 0x80);
        }
        if (pos >= size)
            return false;
        size_t length = data[pos++];
        if (length & 0x80) {
            size_t count = length & 0x7F;
            if (count == 0 || count > 3 || size - pos < count)
                return false;
            length = BigEndian(data + pos, count);
            pos += count;
        }
        if (size - pos < length)
            return false;
        Tlv tlv;
        tlv.tag = tag;
        tlv.value.assign(data + pos, data + pos + length);
        pos += length;
        tlv.encoded.assign(data + start, data + pos);
        out.push_back(std::move(tlv));
    }
    return true;
}

bool ParseTlvs(const Bytes& data, std::vector<Tlv>& out, size_t maxCount)
{
    return ParseTlvs(data.data(), data.size(), out, maxCount);
}

const Tlv* FindTlv(const std::vector<Tlv>& list, uint32_t tag)
{
    for (const auto& tlv : list)
        if (tlv.tag == tag)
            return &tlv;
    return nullptr;
}

Bytes EncodeLength(size_t length)
{
    if (length < 0x80)
        return {static_cast<uint8_t>(length)};
    if (length < 0x100)
        return {0x81, static_cast<uint8_t>(length)};
    if (length < 0x10000)
        return {0x82, static_cast<uint8_t>(length >> 8), static_cast<uint8_t>(length)};
    return {0x83, static_cast<uint8_t>(length >> 16), static_cast<uint8_t>(length >> 8), static_cast<uint8_t>(length)};
}

Bytes EncodeTlv(uint32_t tag, const Bytes& value)
{
    Bytes out;
    if (tag > 0xFFFF)
        out.push_back(static_cast<uint8_t>(tag >> 16));
    if (tag > 0xFF)
        out.push_back(static_cast<uint8_t>(tag >> 8));
    out.push_back(static_cast<uint8_t>(tag));
    Append(out, EncodeLength(value.size()));
    Append(out, value);
    return out;
}

} // namespace CardSim
