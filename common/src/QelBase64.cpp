#include "common/QelHelpers.h"

#include <platform/Base64Codec.h>

#include <cstdlib>
#include <cstring>

extern "C" {

unsigned char* qel_base64_decode(const char* text, size_t* length)
{
    if (!text || !*text)
        return nullptr;
    qelwin::Base64DecodeRules rules;
    rules.other = qelwin::Base64DecodeRules::Other::Skip;
    rules.padding = qelwin::Base64DecodeRules::Padding::Ends;
    rules.shortAtEnd = qelwin::Base64DecodeRules::ShortGroup::Refuse;
    rules.shortAtPadding = qelwin::Base64DecodeRules::ShortGroup::Decode;
    const size_t textLength = std::strlen(text);
    // One pass into a buffer of the longest result, one byte more for the
    // uncounted NUL.
    const size_t bound = qelwin::Base64DecodedBound(textLength);
    auto* bytes = static_cast<unsigned char*>(std::malloc(bound + 1));
    if (!bytes)
        return nullptr;
    bool ok = false;
    const size_t size = qelwin::Base64Decode(text, textLength, rules, bytes, bound, ok);
    if (!ok) {
        std::free(bytes);
        return nullptr;
    }
    bytes[size] = 0;
    if (length)
        *length = size;
    return bytes;
}

char* qel_base64_encode(const unsigned char* data, long length, int line_length, const char* separator)
{
    if (!data || length <= 0 || line_length < 0)
        return nullptr;
    if (line_length > 0 && (!separator || !*separator))
        return nullptr;
    qelwin::Base64EncodeRules rules;
    rules.lineLength = static_cast<size_t>(line_length);
    rules.lineEnd = line_length > 0 ? separator : "";
    const size_t textLength = qelwin::Base64EncodedLength(static_cast<size_t>(length), rules);
    auto* out = static_cast<char*>(std::malloc(textLength + 1));
    if (out)
        out[qelwin::Base64EncodeInto(data, static_cast<size_t>(length), rules, out)] = 0;
    return out;
}

} // extern "C"
