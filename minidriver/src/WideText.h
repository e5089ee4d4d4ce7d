// The interface's UTF-16 texts (null-terminated WCHAR strings).
#pragma once

#include <string>

#include "platform/WinTypes.h"

namespace TarnelMinidriver {

// The text up to its terminator; empty for null.
std::u16string WideText(const qelwin::WCHAR* text);
// True when the text is exactly `expected`.
bool WideEquals(const qelwin::WCHAR* text, const char16_t* expected);

} // namespace TarnelMinidriver
