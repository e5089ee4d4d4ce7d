// Conversions between the engine's wide text and bytes: the byte writer of
// every encoded object, code pages (0 ANSI, 20127 US-ASCII, 65001 UTF-8) and
// the UTF forms. The UTF conversions let utfcpp's exceptions through.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace QelPDFCoreLib {

using PDFBytes = std::vector<unsigned char>;

constexpr unsigned CP_ANSI = 0;
constexpr unsigned CP_US_ASCII = 20127;
constexpr unsigned CP_UTF8_PAGE = 65001;

// One byte per character (its low 8 bits), up to the first NUL.
PDFBytes WideToByteString(const std::wstring& text);

// Bytes in a code page to wide text; empty when nothing converts.
std::wstring MultiByteToWide(const char* bytes, size_t count, unsigned codePage);
std::wstring StringToWide(const std::string& text, unsigned codePage);
// A narrow C string in the process' ANSI code page; empty for null.
std::wstring AnsiToWide(const char* text);

// Wide characters to a code page; empty for none or a failed conversion.
std::string WideToMultiByte(const wchar_t* text, size_t count, unsigned codePage);

std::wstring Utf16ToWide(const std::vector<uint16_t>& units);
std::wstring Utf32ToWide(const std::vector<uint32_t>& codePoints);

// The text up to its first NUL as UTF-8; empty for an empty text or a failure.
PDFBytes WideToUtf8Bytes(const std::wstring& text);
std::vector<uint16_t> WideToUtf16(const std::wstring& text, bool byteOrderMark);
std::vector<uint32_t> WideToUtf32(const std::wstring& text, bool byteOrderMark);

} // namespace QelPDFCoreLib
