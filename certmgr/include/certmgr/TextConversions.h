// Text between PKCS#11 (blank-padded fixed fields, UTF-8 attribute values)
// and the program's wide text. Conversions give an empty text for input
// they cannot convert; they never throw for bad input.
#pragma once

#include <cstddef>
#include <string>

namespace QelCertMgrc {

std::wstring MultiByte2WideChar(const std::string& text, const char* charset);
std::wstring MultiByte2WideChar(const char* text, const char* charset);
std::string WideChar2MultiByte(const wchar_t* text, const char* charset);

// Without trailing blanks (0x20 only).
std::string TrimRight(const std::string& text);
// Exactly `width` characters: the text, cut or padded with blanks.
std::string PadRight(const std::string& text, size_t width);
// Upper-case hexadecimal, two characters per byte.
std::string ToHexString(const unsigned char* data, size_t count);

// A blank-padded PKCS#11 text field of `width` bytes as wide text: trailing
// blanks removed, the rest decoded as UTF-8 (a zero byte ends the text).
std::wstring FixedFieldToWide(const unsigned char* field, size_t width);

} // namespace QelCertMgrc
