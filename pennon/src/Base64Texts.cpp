/*
 * Turns the host's Base64 text into bytes, and bytes into a Base64 buffer that CopyNarrowText
 * allocates and registers, so that FreeOutputBuffer can release it.
 */
#include "Base64Texts.h"

#include "OutputBuffers.h"

#include <crypt2/Base64.h>

#include <string>

namespace QelPennon {

QelCrypt2Lib::ByteArray DecodeBase64(const char* text)
{
    QelCrypt2Lib::ByteArray bytes;
    QelCrypt2Lib::Base64Decode(text, bytes);
    return bytes;
}

int32_t CopyBase64Out(const QelCrypt2Lib::ByteArray& bytes, char** out)
{
    if (bytes.empty()) {
        *out = nullptr;
        return 0;
    }
    std::string text;
    QelCrypt2Lib::Base64Encode(bytes, text, 0);
    return CopyNarrowText(text, out);
}

} // namespace QelPennon
