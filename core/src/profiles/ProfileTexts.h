// Texts the profiles write onto the card: default labels in the configured
// language and labels cut to the width of their record field.
#pragma once

#include <cstddef>
#include <string>

namespace Tarnel {
namespace Core {

// The configured language as an index into the three-language word tables
// (English, Czech, Slovak); English for any other setting.
int WordLanguage();

// At most `bytes` bytes of the text; UTF-8 text is never cut inside a character.
std::string CutText(const std::string& text, size_t bytes, bool utf8);

} // namespace Core
} // namespace Tarnel
