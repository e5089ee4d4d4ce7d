// Direct conversions between UTF-16 (char16_t) and UTF-8, for texts of any
// size (page messages of megabytes): strict, a lone surrogate or a damaged
// UTF-8 sequence fails the whole conversion.
#pragma once

#include <optional>
#include <string>

namespace qelwin {

std::optional<std::string> Utf16ToUtf8(const char16_t* text, size_t length);
std::optional<std::u16string> Utf8ToUtf16(const std::string& text);

} // namespace qelwin
