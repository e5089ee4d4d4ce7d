// A TLV element with a one-byte tag, the builder of command data: primitive
// elements, constructed templates of child elements, and the parse of one
// element from bytes (failures throw std::runtime_error).
#pragma once

#include <cstdint>
#include <vector>

namespace Tarnel {
namespace Core {

class TlvElement {
public:
    TlvElement(uint8_t tag, std::vector<uint8_t> value);
    TlvElement(uint8_t tag, const uint8_t* first, const uint8_t* last);
    // A constructed template: the children's encodings in list order.
    TlvElement(uint8_t tag, const std::vector<TlvElement>& children);
    // Parses one element from first..last; bytes after it are ignored.
    TlvElement(const uint8_t* first, const uint8_t* last);

    // The tag byte || BER length || value.
    std::vector<uint8_t> Encode() const;
    // The size Encode produces.
    uint32_t EncodedSize() const;

    uint32_t GetTag() const { return tag_; }
    const std::vector<uint8_t>& GetValue() const { return value_; }

private:
    uint32_t tag_;
    std::vector<uint8_t> value_;
};

} // namespace Core
} // namespace Tarnel
