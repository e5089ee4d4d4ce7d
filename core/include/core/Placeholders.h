// Numbered placeholders ({0}, {1}, ...) in user-visible texts.
#pragma once

#include <cstdint>
#include <string>

namespace Tarnel {
namespace Core {

// Replaces every {N} with argument N. Doubled braces ({{0}}, {0}}) and other
// text are copied unchanged. The texts come from editable files, so a
// placeholder whose number has no argument stays as it is.
std::string SubstitutePlaceholders(const std::string& text, const std::string& argument);
std::string SubstitutePlaceholders(const std::string& text, const std::string& argument0, int32_t argument1,
                                   int32_t argument2);
std::string SubstitutePlaceholders(const std::string& text, int32_t argument0, const std::string& argument1);

} // namespace Core
} // namespace Tarnel
