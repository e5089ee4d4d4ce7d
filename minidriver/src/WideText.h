// The interface's UTF-16 texts (null-terminated WCHAR strings).
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>

#include "platform/WinTypes.h"

namespace TarnelMinidriver {

// The text up to its terminator; empty for null.
std::u16string WideText(const qelwin::WCHAR* text);
// True when the text is exactly `expected`.
bool WideEquals(const qelwin::WCHAR* text, const char16_t* expected);
// A caller's text for a log line: UTF-8, or "<NULL>" for none.
std::string WideTextForLog(const qelwin::WCHAR* text);
// The UTF-16LE text of a caller's buffer up to its terminator, which must lie
// within the buffer's `length` bytes; nothing when it does not.
std::optional<std::u16string> WideTextWithin(const uint8_t* data, size_t length);

} // namespace TarnelMinidriver
