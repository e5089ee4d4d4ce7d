#include "signer/Base64Transform.h"

namespace {

const char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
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
    const bool breaks = (flags & kBase64NoBreaks) == 0;
    const uint32_t lineEnd = (flags & kBase64LfOnly) ? 1 : 2;
    const uint64_t groups = (uint64_t{length} + 2) / 3;
    uint64_t needed = groups * 4 + 1;
    if (breaks)
        needed += (groups + kGroupsPerLine - 1) / kGroupsPerLine * lineEnd;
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
    uint8_t* p = out;
    for (uint64_t g = 0; g < groups; ++g) {
        const uint8_t* in = input + g * 3;
        const uint32_t left = static_cast<uint32_t>(length - g * 3);
        uint32_t v = uint32_t{in[0]} << 16;
        if (left > 1) v |= uint32_t{in[1]} << 8;
        if (left > 2) v |= in[2];
        *p++ = kAlphabet[(v >> 18) & 63];
        *p++ = kAlphabet[(v >> 12) & 63];
        *p++ = left > 1 ? kAlphabet[(v >> 6) & 63] : '=';
        *p++ = left > 2 ? kAlphabet[v & 63] : '=';
        if (breaks && ((g + 1) % kGroupsPerLine == 0 || g + 1 == groups)) {
            if (lineEnd == 2) *p++ = '\r';
            *p++ = '\n';
        }
    }
    *p = 0;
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
    uint32_t count = 0;
    auto emit = [&](uint32_t byte) {
        if (count < capacity) out[count] = static_cast<uint8_t>(byte);
        ++count;
    };
    int group[4];
    int filled = 0;
    for (uint32_t i = begin; i < end; ++i) {
        int v = DecodeValue(input[i]);
        if (v == kSkip)
            continue;
        group[filled++] = v;
        if (filled < 4)
            continue;
        filled = 0;
        if (group[0] == kPad || group[1] == kPad)
            return nullptr;
        emit((group[0] << 2) | (group[1] >> 4));
        if (group[2] == kPad) break;
        emit(((group[1] & 15) << 4) | (group[2] >> 2));
        if (group[3] == kPad) break;
        emit(((group[2] & 3) << 6) | group[3]);
    }
    *size = count;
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
