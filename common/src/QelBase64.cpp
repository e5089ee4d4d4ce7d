#include "common/QelHelpers.h"

#include <cstdlib>

namespace {

const char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

int SixBits(unsigned char c)
{
    if (c >= 'A' && c <= 'Z')
        return c - 'A';
    if (c >= 'a' && c <= 'z')
        return c - 'a' + 26;
    if (c >= '0' && c <= '9')
        return c - '0' + 52;
    if (c == '+')
        return 62;
    if (c == '/')
        return 63;
    return -1;
}

} // namespace

extern "C" {

unsigned char* qel_base64_decode(const char* text, size_t* length)
{
    if (!text || !*text)
        return nullptr;
    qel_buffer* out = qel_buffer_new();
    if (!out)
        return nullptr;
    unsigned accumulator = 0;
    int pendingBits = 0;
    int inGroup = 0; // characters of the current group of four
    bool endedByPad = false;
    for (const char* p = text; *p; ++p) {
        unsigned char c = static_cast<unsigned char>(*p);
        if (c == '=') {
            endedByPad = true;
            break;
        }
        int bits = SixBits(c);
        if (bits < 0)
            continue; // line breaks, blanks and other characters
        accumulator = ((accumulator << 6) | static_cast<unsigned>(bits)) & 0xFFFFFF;
        pendingBits += 6;
        if (pendingBits >= 8) {
            pendingBits -= 8;
            if (qel_buffer_append_byte(out, static_cast<unsigned char>((accumulator >> pendingBits) & 0xFF)) != 0) {
                qel_buffer_free(out);
                return nullptr;
            }
        }
        if (++inGroup == 4) {
            inGroup = 0;
            pendingBits = 0;
        }
    }
    if (!endedByPad && inGroup != 0) {
        qel_buffer_free(out);
        return nullptr;
    }
    return qel_buffer_finish(out, length);
}

char* qel_base64_encode(const unsigned char* data, long length, int line_length, const char* separator)
{
    if (!data || length <= 0 || line_length < 0)
        return nullptr;
    if (line_length > 0 && (!separator || !*separator))
        return nullptr;
    qel_buffer* out = qel_buffer_new();
    if (!out)
        return nullptr;
    long lineChars = 0;
    bool ok = true;
    for (long i = 0; i < length && ok; i += 3) {
        unsigned group = static_cast<unsigned>(data[i]) << 16;
        long have = length - i;
        if (have > 1)
            group |= static_cast<unsigned>(data[i + 1]) << 8;
        if (have > 2)
            group |= data[i + 2];
        char chars[4] = {kAlphabet[(group >> 18) & 63], kAlphabet[(group >> 12) & 63],
                         have > 1 ? kAlphabet[(group >> 6) & 63] : '=', have > 2 ? kAlphabet[group & 63] : '='};
        ok = qel_buffer_append(out, chars, 4) == 0;
        lineChars += 4;
        if (ok && line_length > 0 && lineChars >= line_length && i + 3 < length) {
            ok = qel_buffer_append(out, separator, -1) == 0;
            lineChars = 0;
        }
    }
    if (!ok) {
        qel_buffer_free(out);
        return nullptr;
    }
    return reinterpret_cast<char*>(qel_buffer_finish(out, nullptr));
}

} // extern "C"
