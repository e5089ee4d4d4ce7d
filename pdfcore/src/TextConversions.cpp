#include "pdfcore/TextConversions.h"

#include "platform/TextConv.h"

#include <langinfo.h>
#include <cstring>
#include <optional>
#include <utf8cpp/utf8.h>

namespace QelPDFCoreLib {
namespace {

// The iconv name behind a code page number; code page 0 is the process'
// narrow character set, as the C library sees it.
std::string CharsetOf(unsigned codePage)
{
    if (codePage == CP_ANSI) {
        const char* codeset = nl_langinfo(CODESET);
        if (codeset == nullptr || codeset[0] == '\0' || std::strcmp(codeset, "ANSI_X3.4-1968") == 0)
            return "UTF-8";
        return codeset;
    }
    return qelwin::CodePageName(codePage);
}

std::optional<std::wstring> BytesToWide(const std::string& bytes, const std::string& charset)
{
    auto utf8 = charset == "UTF-8" ? std::optional<std::string>(bytes) : qelwin::ConvertEncoding(bytes, charset, "UTF-8");
    if (!utf8)
        return std::nullopt;
    return qelwin::Utf8ToWide(*utf8);
}

std::optional<std::string> WideToBytes(const std::wstring& text, const std::string& charset)
{
    auto utf8 = qelwin::WideToUtf8(text);
    if (!utf8)
        return std::nullopt;
    if (charset == "UTF-8")
        return utf8;
    return qelwin::ConvertEncoding(*utf8, "UTF-8", charset);
}

} // namespace

PDFBytes WideToByteString(const std::wstring& text)
{
    PDFBytes bytes;
    bytes.reserve(text.size());
    for (wchar_t ch : text) {
        if (ch == L'\0')
            break;
        bytes.push_back(static_cast<unsigned char>(static_cast<uint32_t>(ch) & 0xFF));
    }
    return bytes;
}

std::wstring MultiByteToWide(const char* bytes, size_t count, unsigned codePage)
{
    if (bytes == nullptr || count == 0)
        return {};
    std::string charset = CharsetOf(codePage);
    if (charset.empty())
        return {};
    std::string input(bytes, count);
    if (auto wide = BytesToWide(input, charset))
        return *wide;
    // Like the platform's conversion without flags: what does not convert
    // becomes the replacement character.
    if (charset == "UTF-8")
        return qelwin::Utf8ToWideLossy(input);
    std::wstring result;
    for (char byte : input) {
        auto one = BytesToWide(std::string(1, byte), charset);
        if (one && !one->empty())
            result += *one;
        else
            result.push_back(L'\xFFFD');
    }
    return result;
}

std::wstring StringToWide(const std::string& text, unsigned codePage)
{
    if (text.empty())
        return {};
    return MultiByteToWide(text.data(), text.size(), codePage);
}

std::wstring AnsiToWide(const char* text)
{
    if (text == nullptr)
        return {};
    return MultiByteToWide(text, std::strlen(text), CP_ANSI);
}

std::string WideToMultiByte(const wchar_t* text, size_t count, unsigned codePage)
{
    if (text == nullptr || count == 0)
        return {};
    std::string charset = CharsetOf(codePage);
    if (charset.empty())
        return {};
    std::wstring input(text, count);
    if (auto bytes = WideToBytes(input, charset))
        return *bytes;
    std::string result;
    for (wchar_t ch : input) {
        auto one = WideToBytes(std::wstring(1, ch), charset);
        result += one && !one->empty() ? *one : std::string("?");
    }
    return result;
}

std::wstring Utf16ToWide(const std::vector<uint16_t>& units)
{
    std::string utf8;
    utf8::utf16to8(units.begin(), units.end(), std::back_inserter(utf8));
    return StringToWide(utf8, CP_UTF8_PAGE);
}

std::wstring Utf32ToWide(const std::vector<uint32_t>& codePoints)
{
    std::string utf8;
    utf8::utf32to8(codePoints.begin(), codePoints.end(), std::back_inserter(utf8));
    return StringToWide(utf8, CP_UTF8_PAGE);
}

PDFBytes WideToUtf8Bytes(const std::wstring& text)
{
    std::wstring head = text.substr(0, text.find(L'\0'));
    if (head.empty())
        return {};
    auto utf8 = qelwin::WideToUtf8(head);
    if (!utf8)
        return {};
    return PDFBytes(utf8->begin(), utf8->end());
}

std::vector<uint16_t> WideToUtf16(const std::wstring& text, bool byteOrderMark)
{
    std::vector<uint16_t> units;
    if (byteOrderMark)
        units.push_back(0xFEFF);
    PDFBytes utf8 = WideToUtf8Bytes(text);
    utf8::utf8to16(utf8.begin(), utf8.end(), std::back_inserter(units));
    return units;
}

std::vector<uint32_t> WideToUtf32(const std::wstring& text, bool byteOrderMark)
{
    std::vector<uint32_t> codePoints;
    if (byteOrderMark)
        codePoints.push_back(0xFEFF);
    PDFBytes utf8 = WideToUtf8Bytes(text);
    utf8::utf8to32(utf8.begin(), utf8.end(), std::back_inserter(codePoints));
    return codePoints;
}

} // namespace QelPDFCoreLib
