// The names of jsoncpp's value types in the library's texts.
#pragma once

#include <json/value.h>

namespace QelPKI2Lib {

// "null", "int", "uint", "real", "string", "boolean", "array", "object",
// "unknown" for any other value.
const char* JsonTypeName(Json::ValueType type);

} // namespace QelPKI2Lib
