#include "common/QelHelpers.h"

#include <stdint.h>
#include <stdlib.h>
#include <string.h>

char* QEL_str2hex(const unsigned char* bytes, size_t length, const char* separator)
{
    static const char digits[] = "0123456789ABCDEF";
    if (!bytes && length > 0)
        return NULL;
    const size_t gap = separator ? strlen(separator) : 0;
    if (gap > ((size_t)-1) / 4 || length > (((size_t)-1) - 1) / (2 + gap))
        return NULL;
    const size_t size = length * (2 + gap) + 1;
    char* text = malloc(size);
    if (!text)
        return NULL;
    char* out = text;
    for (size_t i = 0; i < length; ++i) {
        if (i > 0 && gap) {
            memcpy(out, separator, gap);
            out += gap;
        }
        *out++ = digits[bytes[i] >> 4];
        *out++ = digits[bytes[i] & 0x0F];
    }
    *out = '\0';
    return text;
}
