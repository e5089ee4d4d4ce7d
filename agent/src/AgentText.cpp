#include "agent/AgentText.h"

#include <common/TextCase.h>
#include <platform/Base64Codec.h>
#include <platform/TextConv.h>

#include <cerrno>
#include <cstdint>
#include <cstring>
#include <ctime>
#include <cwctype>
#include <cctype>
#include <cstdio>

namespace QelREVOduroruVodu {

std::string EncodeBase64(const std::string& bytes)
{
    std::string out;
    qelwin::Base64Encode(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size(), qelwin::Base64EncodeRules(),
                         out);
    return out;
}

// A message's content decodes up to its first character outside the
// alphabet ("=" included); a short last group gives the bytes it holds.
std::string DecodeBase64(const std::string& text)
{
    qelwin::Base64DecodeRules rules;
    rules.other = qelwin::Base64DecodeRules::Other::Stop;
    rules.padding = qelwin::Base64DecodeRules::Padding::AsOther;
    rules.shortAtEnd = qelwin::Base64DecodeRules::ShortGroup::Decode;
    std::string out(qelwin::Base64DecodedBound(text.size()), '\0');
    bool ok = false;
    const size_t length = qelwin::Base64Decode(text.data(), text.size(), rules,
                                               reinterpret_cast<uint8_t*>(&out[0]), out.size(), ok);
    out.resize(length);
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
