/*
 * Writes object identifiers as dotted numbers, never as names, in a bounded and an unbounded form;
 * both return an empty text on failure.
 */
#include "common/DottedOid.h"

#include <openssl/objects.h>

namespace qelstd {

std::string DottedOid(const ASN1_OBJECT* object)
{
    if (!object)
        return std::string();
    char text[128];
    const int length = OBJ_obj2txt(text, sizeof text, object, 1);
    // OBJ_obj2txt returns the full length even when it cuts the text: 127 characters fit, 128 give
    // an empty result.
    if (length < 1 || length >= static_cast<int>(sizeof text))
        return std::string();
    return std::string(text, static_cast<size_t>(length));
}

std::string WholeDottedOid(const ASN1_OBJECT* object)
{
    const int length = object ? OBJ_obj2txt(nullptr, 0, object, 1) : 0;
    if (length < 1)
        return std::string();
    std::string text(static_cast<size_t>(length) + 1, '\0');
    if (OBJ_obj2txt(&text[0], length + 1, object, 1) != length)
        return std::string();
    text.resize(static_cast<size_t>(length));
    return text;
}

} // namespace qelstd
