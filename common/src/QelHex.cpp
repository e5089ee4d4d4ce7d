/*
 * Decodes hex text into bytes, two digits to a byte, while stepping over every character that is
 * not a hex digit.
 */
#include "common/QelHelpers.h"

#include "platform/HexDigit.h"

extern "C" int qel_hex_value(unsigned char c)
{
    return qelwin::HexDigitValue(static_cast<char>(c));
}

extern "C" unsigned char* QEL_hex2str(const char* hex, size_t* length)
{
    if (!hex)
        return nullptr;
    qel_buffer* out = qel_buffer_new();
    if (!out)
        return nullptr;
    // Holds the first digit of a pair, or -1 between pairs. A separator does not reset it, so
    // "4:F" gives 4 << 4 | 15 = 79.
    int high = -1;
    for (const char* p = hex; *p; ++p) {
        int value = qel_hex_value(static_cast<unsigned char>(*p));
        if (value < 0)
            continue;
        if (high < 0) {
            high = value;
            continue;
        }
        if (qel_buffer_append_byte(out, static_cast<unsigned char>(high << 4 | value)) != 0) {
            qel_buffer_free(out);
            return nullptr;
        }
        high = -1;
    }
    // A digit left without its partner, or text without any digits, gives null instead of a
    // partial result.
    if (high >= 0 || qel_buffer_length(out) == 0) {
        qel_buffer_free(out);
        return nullptr;
    }
    return qel_buffer_finish(out, length);
}

extern "C" unsigned char* qel_hex_decode(const char* text, size_t* length)
{
    qel_bt_record* frame = qel_bt_enter(__FILE__, __LINE__, __func__);
    unsigned char* bytes = nullptr;
    if (!text)
        qel_bt_error("parametry funkce");
    else
        bytes = QEL_hex2str(text, length);
    qel_bt_leave(frame, 0);
    return bytes;
}
