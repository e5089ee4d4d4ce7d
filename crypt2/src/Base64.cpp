#include "crypt2/Base64.h"

#include "Bytes.h"
#include "crypt2/CryptException.h"

#include <common/QelHelpers.h>

#include <climits>
#include <cstdlib>
#include <ctime>

namespace QelCrypt2Lib {

namespace {

bool IsBase64WhiteSpace(unsigned char c)
{
    return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\f' || c == '\v';
}

bool IsBase64Letter(unsigned char c)
{
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '+' || c == '/';
}

// Groups of four letters of the alphabet, the last of which may end in one
// or two '='; white space and line breaks may stand anywhere. Anything else
// (another character, text after the padding, a short group) is no Base64.
bool IsBase64Text(const char* text)
{
    size_t characters = 0;
    int padding = 0;
    for (const char* p = text; *p; ++p) {
        const unsigned char c = static_cast<unsigned char>(*p);
        if (IsBase64WhiteSpace(c))
            continue;
        if (c == '=') {
            if (++padding > 2)
                return false;
        } else if (padding > 0 || !IsBase64Letter(c)) {
            return false;
        }
        ++characters;
    }
    return characters % 4 == 0;
}

} // namespace

int Base64Decode(const char* in, ByteArray& out)
{
    if (!in)
        ThrowCryptException(102, L"in = NULL");
    if (!IsBase64Text(in))
        ThrowCryptException(111, L"");
    if (*in == '\0')
        return 0;
    size_t length = 0;
    unsigned char* decoded = qel_base64_decode(in, &length);
    if (!decoded)
        ThrowCryptException(111, L"");
    if (length > static_cast<size_t>(INT_MAX)) {
        std::free(decoded);
        ThrowCryptException(111, L"");
    }
    AppendBytes(out, decoded, length);
    std::free(decoded);
    return static_cast<int>(length);
}

int Base64Encode(const ByteArray& in, std::string& out, int lineMode)
{
    return Base64Encode(BytesData(in), BytesSize(in), out, lineMode);
}

int Base64Encode(const unsigned char* in, size_t len, std::string& out, int lineMode)
{
    if (!in)
        ThrowCryptException(102, L"in = NULL");
    if (len == 0)
        ThrowCryptException(102, L"len = 0");
    // The text's length is returned as int.
    if (len > static_cast<size_t>(INT_MAX) / 4 * 3 - 3)
        ThrowCryptException(102, L"len > INT_MAX");
    const int lineLength = lineMode == 0 ? 0 : 76;
    const char* separator = lineMode == 0 ? nullptr : (lineMode == 1 ? "\r\n" : "\n");
    char* text = qel_base64_encode(in, static_cast<long>(len), lineLength, separator);
    if (!text)
        ThrowCryptException(110, L"");
    const std::string encoded(text);
    std::free(text);
    out += encoded;
    return static_cast<int>(encoded.size());
}

CryptTime GetCurrentTime()
{
    return static_cast<CryptTime>(std::time(nullptr));
}

} // namespace QelCrypt2Lib
