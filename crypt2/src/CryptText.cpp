#include "crypt2/CryptText.h"

#include <platform/TextConv.h>

#include <openssl/bio.h>
#include <openssl/err.h>

#include <cctype>
#include <cstring>
#include <ctime>

namespace QelCrypt2Lib {

namespace {

// Linux' narrow charset for this system's texts is UTF-8.
std::string IconvName(const char* charset)
{
    if (!charset || std::strcmp(charset, "char") == 0)
        return "UTF-8";
    return charset;
}

} // namespace

std::wstring ConvertToWide(const std::string& text, const char* charset)
{
    const std::string name = IconvName(charset);
    std::optional<std::string> utf8 = name == "UTF-8" ? std::optional<std::string>(text)
                                                      : qelwin::ConvertEncoding(text, name, "UTF-8");
    if (!utf8)
        return {};
    return qelwin::Utf8ToWide(*utf8).value_or(std::wstring());
}

std::string ConvertFromWide(const std::wstring& text, const char* charset)
{
    auto utf8 = qelwin::WideToUtf8(text);
    if (!utf8)
        return {};
    const std::string name = IconvName(charset);
    if (name == "UTF-8")
        return *utf8;
    return qelwin::ConvertEncoding(*utf8, "UTF-8", name).value_or(std::string());
}

std::string ConvertFromWideTo(const std::wstring& text, bool ascii)
{
    return ConvertFromWide(text, ascii ? "ASCII" : "char");
}

std::string ToUpper(const std::string& text)
{
    std::string result = text;
    for (char& c : result)
        c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return result;
}

std::string FormatTime(CryptTime time, const char* format, int local)
{
    if (!format)
        return {};
    const time_t t = static_cast<time_t>(time);
    struct tm parts {};
    if ((local ? localtime_r(&t, &parts) : gmtime_r(&t, &parts)) == nullptr)
        return {};
    char buffer[256];
    const size_t n = std::strftime(buffer, sizeof buffer, format, &parts);
    return std::string(buffer, n);
}

std::string GetOpenSslErrorText(const std::string& text)
{
    BIO* bio = BIO_new(BIO_s_mem());
    if (!bio)
        return {};
    const std::string head = text + " openssl errors:\n";
    BIO_write(bio, head.data(), static_cast<int>(head.size()));
    ERR_print_errors(bio);
    char* data = nullptr;
    const long n = BIO_get_mem_data(bio, &data);
    std::string result;
    if (n >= 19 && data)
        result.assign(data, static_cast<size_t>(n));
    BIO_free(bio);
    ERR_clear_error();
    return result;
}

std::string ToHexString(const unsigned char* bytes, size_t count, size_t group, const char* separator)
{
    static const char kDigits[] = "0123456789abcdef";
    std::string result;
    if (!bytes)
        return result;
    result.reserve(count * 2);
    for (size_t i = 0; i < count; ++i) {
        if (separator && group > 0 && i > 0 && i % group == 0)
            result += separator;
        result += kDigits[bytes[i] >> 4];
        result += kDigits[bytes[i] & 0x0F];
    }
    return result;
}

} // namespace QelCrypt2Lib
