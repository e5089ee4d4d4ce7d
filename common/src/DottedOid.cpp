#include "common/DottedOid.h"

#include <openssl/objects.h>

namespace qelstd {

std::string DottedOid(const ASN1_OBJECT* object)
{
    if (!object)
        return std::string();
    char text[128];
    const int length = OBJ_obj2txt(text, sizeof text, object, 1);
    if (length < 1 || length >= static_cast<int>(sizeof text))
        return std::string();
    return std::string(text, static_cast<size_t>(length));
}

} // namespace qelstd
