#include "signer/Base64Transform.h"

#include <platform/Base64Codec.h>

namespace {

constexpr uint32_t kGroupsPerLine = 18;
constexpr int kPad = 64;
constexpr int kSkip = -1;

int DecodeValue(uint8_t c) {
    if (c >= 'A' && c <= 'Z') return c - 'A';
    if (c >= 'a' && c <= 'z') return c - 'a' + 26;
    if (c >= '0' && c <= '9') return c - '0' + 52;
    if (c == '+') return 62;
    if (c == '/') return 63;
    if (c == '=') return kPad;
    return kSkip;
}

uint8_t* Encode(uint32_t flags, const uint8_t* input, uint32_t length, uint8_t* out, uint32_t* size) {
    qelwin::Base64EncodeRules rules;
    if ((flags & kBase64NoBreaks) == 0) {
        rules.lineLength = kGroupsPerLine * 4;
        rules.lineEnd = (flags & kBase64LfOnly) ? "\n" : "\r\n";
        rules.endLastLine = true;
    }
    const uint64_t needed = uint64_t{qelwin::Base64EncodedLength(length, rules)} + 1;
    if (size == nullptr)
        return nullptr;
    if (needed > UINT32_MAX) {
        *size = 0;
        return nullptr;
    }
    if (out == nullptr || *size < needed) {
        *size = static_cast<uint32_t>(needed);
        return nullptr;
    }
    if (input == nullptr && length != 0)
        return nullptr;
    out[qelwin::Base64EncodeInto(input, length, rules, reinterpret_cast<char*>(out))] = 0;
    *size = static_cast<uint32_t>(needed);
    return out;
}

// Finds where the body starts and ends, skipping PEM armour: characters
// before the armour or the data (blanks, line ends) are passed over. False
// when the armour is malformed. A NUL ends the input as its length does.
bool FindBody(const uint8_t* input, uint32_t length, uint32_t& begin, uint32_t& end) {
    enum State { kStart, kOpeningDashes, kLabel, kClosingDashes, kBody };
    begin = 0;
    end = length;
    State state = kStart;
    uint32_t dashes = 0;
    uint32_t i = 0;
    for (; i < length && input[i] != 0; ++i) {
        const uint8_t c = input[i];
        switch (state) {
        case kStart:
            if (DecodeValue(c) != kSkip && DecodeValue(c) != kPad)
                return true; // no armour: the data starts at the beginning
            if (c == '-') {
                state = kOpeningDashes;
                dashes = 1;
            }
            break;
        case kOpeningDashes:
            if (c != '-')
                return false;
            if (++dashes == 5)
                state = kLabel;
            break;
        case kLabel:
            if (c == '-') {
                state = kClosingDashes;
                dashes = 1;
            }
            break;
        case kClosingDashes:
            if (c != '-')
                return false;
            if (++dashes == 5) {
                state = kBody;
                begin = i + 1;
            }
            break;
        case kBody:
            if (c == '-') {
                end = i; // the first dash of the END line
                return true;
            }
            break;
        }
    }
    end = i; // the input ended inside the armour or its body
    return true;
}

uint8_t* Decode(const uint8_t* input, uint32_t length, uint8_t* out, uint32_t* size) {
    if (size == nullptr || input == nullptr)
        return nullptr;
    uint32_t begin = 0;
    uint32_t end = 0;
    if (!FindBody(input, length, begin, end))
        return nullptr;
    const uint32_t capacity = out != nullptr ? *size : 0;
    // A group that "=" opens is refused; "=" in the second half of a group
    // ends the data; a short group at the end is dropped.
    qelwin::Base64DecodeRules rules;
    rules.other = qelwin::Base64DecodeRules::Other::Skip;
    rules.padding = qelwin::Base64DecodeRules::Padding::InGroup;
    rules.shortAtEnd = qelwin::Base64DecodeRules::ShortGroup::Drop;
    bool ok = false;
    const size_t count = qelwin::Base64Decode(reinterpret_cast<const char*>(input) + begin, end - begin, rules, out,
                                              capacity, ok);
    if (!ok)
        return nullptr;
    *size = static_cast<uint32_t>(count);
    return out != nullptr && count <= capacity ? out : nullptr;
}

} // namespace

uint8_t* Base64Transform(uint32_t flags, const uint8_t* input, uint32_t inputLength, uint8_t* out, uint32_t* size) {
    if (flags & kBase64Encode)
        return Encode(flags, input, inputLength, out, size);
    if (flags & kBase64Decode)
        return Decode(input, inputLength, out, size);
    return nullptr;
}
