/*
 * Renders character-set text, UNIX times and big-endian unsigned integers as the strings used in
 * logs and getters. Hex and decimal forms share one big-number routine and differ only by a flag.
 * A failed conversion comes back as an empty string.
 */
#include "tsp/TspText.h"

#include <platform/TextConv.h>

#include <openssl/bn.h>
#include <openssl/crypto.h>

#include <ctime>

namespace QelTsp2Lib {

std::wstring ToWide(const std::string& text, const char* charset)
{
    auto utf8 = qelwin::ConvertEncoding(text, charset, "UTF-8");
    if (!utf8)
        return {};
    return qelwin::Utf8ToWide(*utf8).value_or(std::wstring());
}

std::wstring TimeText(int64_t time)
{
    const time_t t = static_cast<time_t>(time);
    struct tm parts {};
    if (!gmtime_r(&t, &parts))
        return {};
    char buffer[80];
    const size_t n = strftime(buffer, sizeof buffer, "%d.%m.%Y %H:%M:%S", &parts);
    return ToWide(std::string(buffer, n), "UTF-8");
}

namespace {

std::string Printed(const unsigned char* bytes, size_t length, bool hex)
{
    if (length == 0)
        return {};
    BIGNUM* value = BN_bin2bn(bytes, static_cast<int>(length), nullptr);
    if (!value)
        return {};
    char* text = hex ? BN_bn2hex(value) : BN_bn2dec(value);
    BN_free(value);
    std::string result = text ? text : "";
    OPENSSL_free(text);
    // OpenSSL prints zero as a lone digit, so {0x00} gives "0" and is padded to "00"; {0x00, 0x05}
    // loses its leading zero byte and gives "05".
    if (hex && result.size() % 2 == 1)
        result.insert(0, "0");
    return result;
}

} // namespace

std::string IntegerHex(const unsigned char* bytes, size_t length)
{
    return Printed(bytes, length, true);
}

std::string IntegerDecimal(const unsigned char* bytes, size_t length)
{
    return Printed(bytes, length, false);
}

} // namespace QelTsp2Lib
