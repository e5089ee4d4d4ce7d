// A BER-TLV data object (ISO/IEC 7816-4, ISO/IEC 8825-1) with multi-byte
// tags and up to four length bytes: parser and encoder. Failures throw
// TarnelCoreException.
#pragma once

#include <cstdint>
#include <ostream>
#include <vector>

namespace Tarnel {
namespace Core {

class TlvObject {
public:
    // Parses one object from the start of `data`; `consumed` (optional)
    // receives its size. Bytes after the object are not looked at.
    TlvObject(const uint8_t* data, uint32_t length, uint32_t* consumed = nullptr);
    // An object from its tag bytes and value.
    TlvObject(const uint8_t* tag, uint32_t tagLength, const uint8_t* value, uint32_t valueLength);
    TlvObject(const std::vector<uint8_t>& tag, const std::vector<uint8_t>& value);

    // True when the tag is exactly the one byte `tag`.
    bool HasTag(uint8_t tag) const;
    // The tag number: the low five bits of a one-byte tag, else the 7-bit
    // groups of the bytes after the first.
    uint32_t TagNumber() const;
    // tag || BER length || value.
    std::vector<uint8_t> Encode() const;
    // "0x" and the tag bytes in hexadecimal, for error messages.
    void TagText(std::ostream& out) const;

    const std::vector<uint8_t>& GetTag() const { return tag_; }
    const std::vector<uint8_t>& GetValue() const { return value_; }

private:
    void RequireTag() const;

    std::vector<uint8_t> tag_;
    std::vector<uint8_t> value_;
};

} // namespace Core
} // namespace Tarnel
