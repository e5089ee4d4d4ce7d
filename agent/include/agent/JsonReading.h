// The loose readings of JSON values that call objects rely on: true and
// false as 1 and 0, null as 0 or the empty text, a number read as text.
// A value that cannot be read so raises std::runtime_error.
#pragma once

#include <nlohmann/json.hpp>

#include <cstdint>
#include <string>
#include <vector>

namespace QelREVOduroruVodu {

using Json = nlohmann::json;

// A string as itself, null as "", true/false as "true"/"false", a number as
// its decimal digits; an array or object fails.
std::string ReadText(const Json& value);
// The elements of an array, each read as text; null or a scalar give the
// empty list, an object without members too; an object with members fails.
std::vector<std::string> ReadTextList(const Json& value);
// Numbers within [minimum, maximum] (fractions cut off), true/false, null.
int64_t ReadSigned(const Json& value, int64_t minimum, int64_t maximum);
uint64_t ReadUnsigned(const Json& value, uint64_t maximum);
double ReadDouble(const Json& value);

} // namespace QelREVOduroruVodu
