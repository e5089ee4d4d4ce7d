// Base64 and hexadecimal helpers of Utils.
#include "pki2/Utils.h"

#include "pki2/QelPKI2Exception.h"

#include <common/HexString.h>
#include <common/QelHelpers.h>
#include <crypt2/Base64.h>

#include <cstdlib>
#include <cstring>

namespace QelPKI2Lib {

unsigned Utils::Base64Encode(const qelstd::QelArray<unsigned char>& data, qelstd::QelBasicString<char>& out,
                             lineBreakType lineBreaks)
{
    // An empty array is passed on as null, so it is reported as "in = NULL" and not as "len = 0".
    return Base64Encode(data.empty() ? nullptr : data.data(), data.size(), out, lineBreaks);
}

unsigned Utils::Base64Encode(const unsigned char* data, size_t length, qelstd::QelBasicString<char>& out,
                             lineBreakType lineBreaks)
{
    if (data == nullptr)
        QelPKI2Exception::Throw(102, L"in = NULL");
    if (length == 0)
        QelPKI2Exception::Throw(102, L"len = 0");
    std::string text;
    const int mode = lineBreaks == NoBreaks ? 0 : lineBreaks == CrLf ? 1 : 2;
    bool encoded = false;
    // An exception from the encoder is swallowed here and reported as error 105, the same as an
    // empty result.
    try {
        encoded = QelCrypt2Lib::Base64Encode(data, length, text, mode) > 0;
    } catch (const qelstd::QelException&) {
    }
    if (!encoded)
        QelPKI2Exception::Throw(105, L"");
    // The text is appended to what the caller already has, while the returned count covers the new
    // characters alone.
    out += text;
    return static_cast<unsigned>(text.size());
}

unsigned Utils::Base64Decode(const char* text, qelstd::QelArray<unsigned char>& out)
{
    if (text == nullptr)
        QelPKI2Exception::Throw(102, L"in = NULL");
    if (text[0] == '\0')
        return 0;
    size_t length = 0;
    unsigned char* bytes = qel_base64_decode(text, &length);
    if (bytes == nullptr)
        QelPKI2Exception::Throw(106, L"");
    // Decoded bytes are appended. The decoder's buffer was allocated for this function, which must
    // release it with free after the copy.
    out.insert(out.end(), bytes, bytes + length);
    std::free(bytes);
    return static_cast<unsigned>(length);
}

unsigned Utils::Base64Decode(const qelstd::QelBasicString<char>& text, qelstd::QelArray<unsigned char>& out)
{
    return Base64Decode(text.c_str(), out);
}

unsigned Utils::Base64Decode(const qelstd::QelBasicString<char>& text, qelstd::QelBasicString<char>& out)
{
    qelstd::QelArray<unsigned char> bytes;
    Base64Decode(text.c_str(), bytes);
    // This overload replaces the output instead of appending. The result counts characters up to
    // the first zero byte: "QUIAQw==" decodes to 4 bytes, 41 42 00 43, but returns 2.
    out.assign(bytes.begin(), bytes.end());
    return static_cast<unsigned>(std::strlen(out.c_str()));
}

unsigned Utils::htoi(const char* text)
{
    if (text == nullptr)
        return 0;
    unsigned value = 0;
    unsigned weight = 1;
    // Works from the last digit to the first and stops at an x: "0x1F" adds 15 and 16 and returns
    // 31. With a 32-bit unsigned the weight becomes 0 after eight digits, so higher ones add
    // nothing.
    for (size_t i = std::strlen(text); i-- > 0; weight *= 16) {
        const char c = text[i];
        if (c == 'x' || c == 'X')
            break;
        unsigned digit;
        if (c >= 'a' && c <= 'f')
            digit = static_cast<unsigned>(c - 'a' + 10);
        else if (c >= 'A' && c <= 'F')
            digit = static_cast<unsigned>(c - 'A' + 10);
        else
            digit = static_cast<unsigned>(c - '0'); // unchecked, as the callers expect
        value += digit * weight;
    }
    return value;
}

int Utils::HexStr2Bin(std::string text, std::vector<unsigned char>& out)
{
    // Two characters make one byte; with an odd length the last one stands alone, so "ABC" gives
    // AB and 0C.
    for (size_t at = 0; at < text.size(); at += 2)
        out.push_back(static_cast<unsigned char>(htoi(text.substr(at, 2).c_str()) & 0xFF));
    // Counts the whole vector, including bytes it held before the call; the overload for QelArray
    // returns the number of new bytes.
    return static_cast<int>(out.size());
}

int Utils::HexStr2Bin(std::string text, qelstd::QelArray<unsigned char>& out)
{
    std::vector<unsigned char> bytes;
    HexStr2Bin(std::move(text), bytes);
    out.insert(out.end(), bytes.begin(), bytes.end());
    return static_cast<int>(bytes.size());
}

std::string Utils::Bin2HexStr(const unsigned char* bytes, size_t length, size_t group, const char* separator)
{
    return QelCrypt2Lib::ToHexString(bytes, length, group, separator);
}

} // namespace QelPKI2Lib
