#include "agent/AgentText.h"

#include <common/TextCase.h>
#include <platform/TextConv.h>

#include <cerrno>
#include <cstdint>
#include <cstring>
#include <ctime>
#include <cwctype>
#include <cctype>
#include <cstdio>

namespace QelREVOduroruVodu {
namespace {

const char kBase64Alphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

int Base64Value(unsigned char c)
{
    const char* at = c != 0 ? std::strchr(kBase64Alphabet, c) : nullptr;
    return at != nullptr ? static_cast<int>(at - kBase64Alphabet) : -1;
}

} // namespace

std::string EncodeBase64(const std::string& bytes)
{
    std::string out;
    out.reserve((bytes.size() + 2) / 3 * 4);
    size_t i = 0;
    for (; i + 3 <= bytes.size(); i += 3) {
        const uint32_t v = static_cast<unsigned char>(bytes[i]) << 16 |
                           static_cast<unsigned char>(bytes[i + 1]) << 8 | static_cast<unsigned char>(bytes[i + 2]);
        out += kBase64Alphabet[v >> 18];
        out += kBase64Alphabet[(v >> 12) & 63];
        out += kBase64Alphabet[(v >> 6) & 63];
        out += kBase64Alphabet[v & 63];
    }
    const size_t rest = bytes.size() - i;
    if (rest > 0) {
        uint32_t v = static_cast<unsigned char>(bytes[i]) << 16;
        if (rest == 2)
            v |= static_cast<unsigned char>(bytes[i + 1]) << 8;
        out += kBase64Alphabet[v >> 18];
        out += kBase64Alphabet[(v >> 12) & 63];
        out += rest == 2 ? kBase64Alphabet[(v >> 6) & 63] : '=';
        out += '=';
    }
    return out;
}

std::string DecodeBase64(const std::string& text)
{
    std::string out;
    out.reserve(text.size() / 4 * 3 + 2);
    uint32_t group = 0;
    int count = 0;
    for (unsigned char c : text) {
        const int v = Base64Value(c);
        if (v < 0)
            break;
        group = group << 6 | static_cast<uint32_t>(v);
        if (++count == 4) {
            out += static_cast<char>(group >> 16);
            out += static_cast<char>(group >> 8 & 0xFF);
            out += static_cast<char>(group & 0xFF);
            group = 0;
            count = 0;
        }
    }
    if (count == 3) {
        group <<= 6;
        out += static_cast<char>(group >> 16);
        out += static_cast<char>(group >> 8 & 0xFF);
    } else if (count == 2) {
        group <<= 12;
        out += static_cast<char>(group >> 16);
    }
    return out;
}

std::wstring Utf8ToWide(const char* text, size_t length)
{
    if (text == nullptr)
        return std::wstring();
    const std::string bytes = length == std::string::npos ? std::string(text) : std::string(text, length);
    if (bytes.empty())
        return std::wstring();
    return qelwin::Utf8ToWide(bytes).value_or(std::wstring());
}

std::wstring StringToWide(const std::string& text)
{
    return Utf8ToWide(text.data(), text.size());
}

std::string WideToUtf8(const std::wstring& text)
{
    return qelwin::WideToUtf8(text).value_or(std::string());
}

std::string WideToAscii(const std::wstring& text)
{
    for (wchar_t c : text)
        if (c < 0 || c > 0x7F)
            return std::string();
    return std::string(text.begin(), text.end());
}

std::string WideStringToNarrow(const std::wstring& text, bool ascii)
{
    return ascii ? WideToAscii(text) : WideToUtf8(text);
}

std::string ReEncode(const std::string& text)
{
    return WideToUtf8(StringToWide(text));
}

std::string UpperCase(const std::string& text)
{
    return qelstd::UpperCaseBytes(text);
}

std::wstring UpperCase(const std::wstring& text)
{
    return qelstd::UpperCaseWide(text);
}

std::wstring Trim(const std::wstring& text, const std::wstring& set)
{
    return qelstd::TrimCharacters(text, set);
}

namespace {

template <typename String>
std::vector<String> SplitOn(const String& text, typename String::value_type separator)
{
    std::vector<String> pieces;
    size_t start = 0;
    while (start <= text.size()) {
        size_t end = text.find(separator, start);
        if (end == String::npos)
            end = text.size();
        if (end > start)
            pieces.push_back(text.substr(start, end - start));
        start = end + 1;
    }
    return pieces;
}

} // namespace

std::vector<std::wstring> SplitOnSemicolons(const std::wstring& text)
{
    return SplitOn(text, L';');
}

std::vector<std::string> SplitOnBlanks(const std::string& text)
{
    return SplitOn(text, ' ');
}

std::string Quote(const std::string& text)
{
    return "\"" + text + "\"";
}

std::string HexOf32Bytes(const unsigned char* bytes)
{
    static const char hex[] = "0123456789abcdef";
    std::string out;
    for (int i = 0; i < 32; ++i) {
        out += hex[bytes[i] >> 4];
        out += hex[bytes[i] & 15];
    }
    return out;
}

std::string Today()
{
    const std::time_t now = std::time(nullptr);
    std::tm local{};
    localtime_r(&now, &local);
    char text[40];
    std::snprintf(text, sizeof text, "%04d-%02d-%02d", local.tm_year + 1900, local.tm_mon + 1, local.tm_mday);
    return text;
}

std::string FolderOfPath(const std::string& path)
{
    const size_t slash = path.rfind('/');
    return slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
}

int LastSystemError(std::string& text)
{
    const int error = errno;
    text = error != 0 ? std::strerror(error) : "";
    return error;
}

} // namespace QelREVOduroruVodu
