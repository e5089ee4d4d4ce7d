// The reply's JSON text with the texts' bytes as they are: the texts of a
// reply are in the library's code page, which the JSON library's writer
// would read as UTF-8 and replace where they are not.
#pragma once

#include <json/value.h>

#include <string>

namespace QelPKI2Lib {

std::string JsonReplyText(const Json::Value& reply);

} // namespace QelPKI2Lib
