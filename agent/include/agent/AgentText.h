// The agent's text functions: conversions between UTF-8, ASCII and wide
// text, splitting, trimming, upper-casing, formatting, and the Base64 coding
// of messages and error texts. None raises: bad input gives empty text.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

namespace QelREVOduroruVodu {

// RFC 4648 standard alphabet, "=" padding, no line breaks.
std::string EncodeBase64(const std::string& bytes);
// Reads up to the first "=" or character outside the alphabet and ignores
// the rest; a final group of one character gives nothing.
std::string DecodeBase64(const std::string& text);

// UTF-8 (the first `length` bytes, or up to the terminator when `length` is
// npos) to wide text; empty for null or invalid input.
std::wstring Utf8ToWide(const char* text, size_t length = std::string::npos);
std::wstring StringToWide(const std::string& text);
// Wide text to UTF-8, or to ASCII (empty when any character is outside it).
std::string WideToUtf8(const std::wstring& text);
std::string WideToAscii(const std::wstring& text);
std::string WideStringToNarrow(const std::wstring& text, bool ascii);
// UTF-8 to wide and back; empty when not valid UTF-8.
std::string ReEncode(const std::string& text);

std::string UpperCase(const std::string& text);
std::wstring UpperCase(const std::wstring& text);
// Without the leading and trailing characters that belong to `set`.
std::wstring Trim(const std::wstring& text, const std::wstring& set);
// The pieces between ";" (or blanks); empty pieces are skipped.
std::vector<std::wstring> SplitOnSemicolons(const std::wstring& text);
std::vector<std::string> SplitOnBlanks(const std::string& text);
// The text between two double quotes, without escaping.
std::string Quote(const std::string& text);
// 64 lower-case hexadecimal digits of 32 bytes.
std::string HexOf32Bytes(const unsigned char* bytes);
// The local date as year-month-day.
std::string Today();
// Everything up to and including the last "/"; empty without one.
std::string FolderOfPath(const std::string& path);
// The calling thread's errno and its text; 0 and empty when there is none.
int LastSystemError(std::string& text);

} // namespace QelREVOduroruVodu
