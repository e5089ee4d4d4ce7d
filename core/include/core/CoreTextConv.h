// Text conversions of the card core between wide text, the process' narrow
// ("ANSI") encoding, Windows code pages and UTF-8.
#pragma once

#include <cstddef>
#include <string>

namespace Tarnel {
namespace Core {

// Convert a terminated wide text into `buffer` (terminator included). Return
// the bytes written including the terminator, or 0 on failure; on failure a
// buffer of size > 0 is made the empty text.
size_t WideToAnsi(const wchar_t* text, char* buffer, size_t bufferSize);
size_t WideToUtf8(const wchar_t* text, char* buffer, size_t bufferSize);

// Null, empty or unconvertible text gives the empty string; the result ends
// at the first NUL.
std::wstring AnsiToWide(const char* text);

// Converts `length` bytes (-1: up to the terminator) in `codePage` to UTF-8
// into `buffer`. A null text leaves the buffer untouched; a failed
// conversion makes a buffer with room the empty text.
void CodePageToUtf8(unsigned codePage, const char* text, int length, char* buffer, size_t bufferSize);

std::wstring Utf8ToWide(const char* text);
std::wstring Utf8ToWideN(const char* bytes, size_t length);

// Text in a named character set to wide text. `length` 0 means up to the
// terminator. Null, empty or unconvertible text gives the empty string.
std::wstring CharsetToWide(const char* text, size_t length, const char* charset);

} // namespace Core
} // namespace Tarnel
