// Reading header fields out of the raw header bytes of a reply.
#pragma once

#include <map>
#include <string>
#include <vector>

namespace QelHttp {

// The value of the first line whose name equals `name` without regard to
// case: lines split at CR and LF, name and value trimmed of blanks and tabs,
// a value in double quotes loses them. Names and values longer than
// kMaxFieldBytes are passed over. False when no line matches.
constexpr size_t kMaxFieldBytes = 2047;
bool FindHeaderField(const std::vector<unsigned char>& header, const std::string& name, std::string& value);

// The parameters of a Content-Disposition value: pieces split at ";", keys
// upper case; pieces without "=" or with an empty key are ignored; a later
// key overwrites an earlier one.
std::map<std::string, std::string> DispositionParameters(const std::string& value);

} // namespace QelHttp
