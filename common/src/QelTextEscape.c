/* Escapes and UTF-8 conversion of the certificate helpers. */
#include <errno.h>
#include <iconv.h>
#include <stdint.h>
#include <stdlib.h>
#include <string.h>

#include "common/QelHelpers.h"

static char* Unescape(char* out, const char* text, int flags)
{
    char* result = out ? out : malloc(strlen(text) + 1);
    if (!result)
        return NULL;
    char* p = result;
    for (const unsigned char* s = (const unsigned char*)text; *s;) {
        if (*s == '\\' && (flags & 1) && s[1]) {
            int high = qel_hex_value((unsigned char)s[1]);
            int low = high >= 0 ? qel_hex_value((unsigned char)s[2]) : -1;
            if (high >= 0 && low >= 0) {
                *p++ = (char)(high << 4 | low);
                s += 3;
            } else {
                *p++ = (char)s[1];
                s += 2;
            }
        } else if (*s == '\\' && !(flags & 1) && (flags & 2) && s[1] == 'x' && qel_hex_value((unsigned char)s[2]) >= 0 &&
                   qel_hex_value((unsigned char)s[3]) >= 0) {
            *p++ = (char)(qel_hex_value((unsigned char)s[2]) << 4 | qel_hex_value((unsigned char)s[3]));
            s += 4;
        } else {
            *p++ = (char)*s++;
        }
    }
    *p = '\0';
    return result;
}

char* qel_unescape(char* out, const char* text, int flags)
{
    qel_bt_record* frame = qel_bt_enter(__FILE__, __LINE__, __func__);
    char* result = NULL;
    if (!text)
        qel_bt_error("parametry funkce");
    else
        result = Unescape(out, text, flags);
    qel_bt_leave(frame, 0);
    return result;
}

static int Utf8Decode(const unsigned char* bytes, size_t available, unsigned long* codePoint)
{
    if (!bytes || available == 0)
        return 0;
    unsigned char lead = bytes[0];
    int length;
    unsigned long value;
    if (lead < 0x80) {
        length = 1;
        value = lead;
    } else if (lead >= 0xC0 && lead <= 0xDF) {
        length = 2;
        value = lead & 0x1F;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        length = 3;
        value = lead & 0x0F;
    } else if (lead >= 0xF0 && lead <= 0xF7) {
        length = 4;
        value = lead & 0x07;
    } else if (lead >= 0xF8 && lead <= 0xFB) {
        length = 5;
        value = lead & 0x03;
    } else if (lead >= 0xFC && lead <= 0xFD) {
        length = 6;
        value = lead & 0x01;
    } else {
        return -1;
    }
    if ((size_t)length > available)
        return -1;
    for (int i = 1; i < length; ++i) {
        if ((bytes[i] & 0xC0) != 0x80)
            return -1;
        value = value << 6 | (bytes[i] & 0x3F);
    }
    if (codePoint)
        *codePoint = value;
    return length;
}

int qel_utf8_decode(const unsigned char* bytes, size_t available, unsigned long* codePoint)
{
    qel_bt_record* frame = qel_bt_enter(__FILE__, __LINE__, __func__);
    int length = Utf8Decode(bytes, available, codePoint);
    qel_bt_leave(frame, 0);
    return length;
}

/* Room for `need` more bytes at *cursor; grows an owned buffer. */
static int Reserve(char** buffer, size_t* capacity, char** cursor, size_t* left, size_t need, int owned)
{
    if (*left >= need)
        return 0;
    if (!owned)
        return -1;
    size_t used = (size_t)(*cursor - *buffer);
    size_t grown = *capacity * 2 + need;
    char* bigger = realloc(*buffer, grown);
    if (!bigger)
        return -1;
    *buffer = bigger;
    *cursor = bigger + used;
    *capacity = grown;
    *left = grown - used;
    return 0;
}

static char* Utf8ToCharset(char* out, const char* text, const char* charset, const char* replacement, int escape)
{
    iconv_t cd = iconv_open(charset, "UTF-8");
    if (cd == (iconv_t)-1)
        return NULL;
    size_t inLeft = strlen(text) + 1; /* with the terminating zero */
    int owned = out == NULL;
    size_t capacity = inLeft;
    char* buffer = owned ? malloc(capacity) : out;
    if (!buffer) {
        iconv_close(cd);
        return NULL;
    }
    /* A caller's buffer has no known size: it was promised to be enough. */
    size_t outLeft = owned ? capacity : SIZE_MAX / 2;
    char* in = (char*)text;
    char* cursor = buffer;
    int failed = 0;
    while (inLeft > 0 && !failed) {
        if (iconv(cd, &in, &inLeft, &cursor, &outLeft) != (size_t)-1)
            break;
        if (errno == E2BIG) {
            failed = Reserve(&buffer, &capacity, &cursor, &outLeft, inLeft * 4 + 16, owned);
            continue;
        }
        if (!replacement && !escape) {
            failed = 1;
            break;
        }
        int length = Utf8Decode((const unsigned char*)in, inLeft, NULL);
        if (length <= 0) {
            failed = 1;
            break;
        }
        size_t need = replacement ? strlen(replacement) : (size_t)length * 3;
        if (Reserve(&buffer, &capacity, &cursor, &outLeft, need, owned) != 0) {
            failed = 1;
            break;
        }
        if (replacement) {
            memcpy(cursor, replacement, need);
        } else {
            static const char kDigits[] = "0123456789ABCDEF";
            for (int i = 0; i < length; ++i) {
                unsigned char byte = (unsigned char)in[i];
                cursor[i * 3] = '\\';
                cursor[i * 3 + 1] = kDigits[byte >> 4];
                cursor[i * 3 + 2] = kDigits[byte & 0x0F];
            }
        }
        cursor += need;
        outLeft -= need;
        in += length;
        inLeft -= (size_t)length;
    }
    if (iconv_close(cd) != 0)
        failed = 1;
    if (failed) {
        if (owned)
            free(buffer);
        return NULL;
    }
    if (owned) {
        char* trimmed = realloc(buffer, (size_t)(cursor - buffer));
        if (trimmed)
            buffer = trimmed;
    }
    return buffer;
}

char* qel_utf8_to_charset(char* out, const char* text, const char* charset, const char* replacement, int escape)
{
    qel_bt_record* frame = qel_bt_enter(__FILE__, __LINE__, __func__);
    char* result = NULL;
    if (!text || !charset)
        qel_bt_error("parametry funkce");
    else
        result = Utf8ToCharset(out, text, charset, replacement, escape);
    qel_bt_leave(frame, 0);
    return result;
}
