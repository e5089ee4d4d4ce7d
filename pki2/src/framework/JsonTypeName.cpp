/*
 * Maps a jsoncpp value type to its fixed name through a single switch; the results are string
 * literals, so callers must not free them.
 */
#include "framework/JsonTypeName.h"

namespace QelPKI2Lib {

const char* JsonTypeName(Json::ValueType type)
{
    switch (type) {
    case Json::nullValue: return "null";
    case Json::intValue: return "int";
    case Json::uintValue: return "uint";
    case Json::realValue: return "real";
    case Json::stringValue: return "string";
    case Json::booleanValue: return "boolean";
    case Json::arrayValue: return "array";
    case Json::objectValue: return "object";
    }
    return "unknown";
}

} // namespace QelPKI2Lib
