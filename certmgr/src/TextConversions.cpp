#include "certmgr/TextConversions.h"

#include <algorithm>
#include <cstring>
#include <cwchar>

#include "platform/SecureWipe.h"
#include "platform/TextConv.h"

namespace QelCertMgrc {
namespace {

constexpr const char* kWide = "WCHAR_T";

std::string UpToZero(const std::string& text) { return text.substr(0, text.find('\0')); }

} // namespace

// A text may be a PIN: every intermediate copy is wiped before it goes.
std::wstring MultiByte2WideChar(const std::string& text, const char* charset)
{
    std::string input = UpToZero(text);
    if (input.empty() || !charset) {
        qelwin::SecureWipe(input);
        return std::wstring();
    }
    auto bytes = qelwin::ConvertEncoding(input, charset, kWide);
    qelwin::SecureWipe(input);
    if (!bytes)
        return std::wstring();
    std::wstring wide(bytes->size() / sizeof(wchar_t), L'\0');
    std::memcpy(&wide[0], bytes->data(), wide.size() * sizeof(wchar_t));
    qelwin::SecureWipe(*bytes);
    size_t end = wide.find(L'\0');
    if (end != std::wstring::npos) {
        qelwin::SecureWipe(&wide[end], (wide.size() - end) * sizeof(wchar_t));
        wide.resize(end);
    }
    return wide;
}

std::wstring MultiByte2WideChar(const char* text, const char* charset)
{
    if (!text)
        return std::wstring();
    std::string copy(text);
    std::wstring wide = MultiByte2WideChar(copy, charset);
    qelwin::SecureWipe(copy);
    return wide;
}

std::string WideChar2MultiByte(const wchar_t* text, const char* charset)
{
    if (!text || !*text || !charset)
        return std::string();
    std::string bytes(reinterpret_cast<const char*>(text), std::wcslen(text) * sizeof(wchar_t));
    auto narrow = qelwin::ConvertEncoding(bytes, kWide, charset);
    qelwin::SecureWipe(bytes);
    if (!narrow)
        return std::string();
    size_t end = narrow->find('\0');
    if (end != std::string::npos) {
        qelwin::SecureWipe(&(*narrow)[end], narrow->size() - end);
        narrow->resize(end);
    }
    return std::move(*narrow);
}

std::string TrimRight(const std::string& text)
{
    size_t last = text.find_last_not_of(' ');
    return last == std::string::npos ? std::string() : text.substr(0, last + 1);
}

std::string PadRight(const std::string& text, size_t width)
{
    std::string padded(width, ' ');
    padded.replace(0, std::min(text.size(), width), text, 0, std::min(text.size(), width));
    return padded;
}

std::string ToHexString(const unsigned char* data, size_t count)
{
    static const char kDigits[] = "0123456789ABCDEF";
    std::string text;
    text.reserve(count * 2);
    for (size_t i = 0; i < count; ++i) {
        text += kDigits[data[i] >> 4];
        text += kDigits[data[i] & 0x0F];
    }
    return text;
}

std::wstring FixedFieldToWide(const unsigned char* field, size_t width)
{
    return MultiByte2WideChar(TrimRight(std::string(reinterpret_cast<const char*>(field), width)), "UTF-8");
}

} // namespace QelCertMgrc
