// jsoncpp as the bridge reads messages: comments tolerated, nesting bounded
// by the reader's stack limit.
#pragma once

#include <json/json.h>

#include <string>

namespace qelax {

// False for a text that is no JSON; `errors` (may be null) gets the reader's
// formatted error list.
bool ParseJson(const std::string& text, Json::Value& root, std::string* errors = nullptr);
// A member read as a string: missing or null gives empty; a value of another
// kind, or a root that is no object, raises std::runtime_error.
std::string StringMember(const Json::Value& object, const char* name);
// Null or an object or array without members.
bool IsEmptyRoot(const Json::Value& root);
// The indented layout of the completed cookie call.
std::string WriteIndented(const Json::Value& root);

} // namespace qelax
