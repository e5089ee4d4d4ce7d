/*
 * Holds one tag-length-value element with a one-byte tag and converts it to and from bytes. It can
 * be built from a value, from child elements or by parsing, and Encode() writes it back out.
 * Children are encoded straight into the value, so no tree is kept.
 */
#include "core/TlvElement.h"

#include <stdexcept>

#include "core/DataObjectBytes.h"

namespace Tarnel {
namespace Core {

TlvElement::TlvElement(uint8_t tag, std::vector<uint8_t> value)
    : tag_(tag), value_(std::move(value))
{
}

TlvElement::TlvElement(uint8_t tag, const uint8_t* first, const uint8_t* last)
    : tag_(tag), value_(first, last)
{
}

TlvElement::TlvElement(uint8_t tag, const std::vector<TlvElement>& children)
    : tag_(tag)
{
    for (const TlvElement& child : children) {
        const std::vector<uint8_t> encoded = child.Encode();
        value_.insert(value_.end(), encoded.begin(), encoded.end());
    }
}

// Parses one element from [first, last). Bytes after its value are ignored.
TlvElement::TlvElement(const uint8_t* first, const uint8_t* last)
    : tag_(0)
{
    if (first == nullptr || last == nullptr || last <= first)
        throw std::runtime_error("invalid ASN1 length: no data available");
    tag_ = *first++;
    if (first == last)
        throw std::runtime_error("invalid ASN1 length: no data available");

    const size_t available = static_cast<size_t>(last - first);
    const uint8_t lead = *first++;
    size_t length = lead;
    if (lead >= 0x80) {
        const size_t count = lead & 0x7F;
        // `available` still counts the lead byte, hence the minus one.
        if (count > available - 1)
            throw std::runtime_error("invalid ASN1 length: not enough bytes for length");
        length = 0;
        for (size_t i = 0; i < count; ++i) {
            // Big-endian: after a lead of 82, the bytes 01 05 give 1 and then 261.
            length = length << 8 | *first++;
            // Stop before the number can wrap: it already exceeds the data.
            if (length > available)
                throw std::runtime_error("TLV value size too large");
        }
    }
    if (length > static_cast<size_t>(last - first))
        throw std::runtime_error("TLV value size too large");
    value_.assign(first, first + length);
}

std::vector<uint8_t> TlvElement::Encode() const
{
    std::vector<uint8_t> out;
    out.reserve(EncodedSize());
    out.push_back(static_cast<uint8_t>(tag_ & 0xFF));
    AppendBerLength(out, value_.size());
    out.insert(out.end(), value_.begin(), value_.end());
    return out;
}

// Tag, length byte and any extra length bytes: a 200-byte value is encoded as tag, 81, C8 and the
// data, 203 bytes in all.
uint32_t TlvElement::EncodedSize() const
{
    const size_t size = value_.size();
    uint32_t extra = 0;
    if (size >= 0x80)
        extra = size <= 0xFF ? 1 : size <= 0xFFFF ? 2 : size <= 0xFFFFFF ? 3 : 4;
    return static_cast<uint32_t>(size) + 2 + extra;
}

} // namespace Core
} // namespace Tarnel
