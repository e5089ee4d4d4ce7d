/*
 * Builds one DER element from tag, shortest length form and content; callers nest elements by
 * passing finished ones as content.
 */
#include "DerWriter.h"

namespace qelwin {

DerBytes DerElementOf(uint8_t tag, const void* content, size_t length) {
    DerBytes out;
    out += tag;
    if (length < 0x80) {
        out += static_cast<uint8_t>(length);
    } else {
        // Length 300 (0x012C) becomes 01 2C here and is written as 82 01 2C.
        DerBytes size;
        for (size_t n = length; n != 0; n >>= 8)
            size.insert(size.begin(), static_cast<uint8_t>(n & 0xFF));
        out += static_cast<uint8_t>(0x80 | size.size());
        out += size;
    }
    out.append(static_cast<const uint8_t*>(content), length);
    return out;
}

DerBytes DerElementOf(uint8_t tag, const DerBytes& content) {
    return DerElementOf(tag, content.data(), content.size());
}

} // namespace qelwin
