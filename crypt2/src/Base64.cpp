#include "crypt2/Base64.h"

#include "Bytes.h"
#include "crypt2/CryptException.h"

#include <common/QelHelpers.h>
#include <platform/Base64Codec.h>

#include <algorithm>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <ctime>

namespace QelCrypt2Lib {

namespace {

// Groups of four letters of the alphabet, the last of which may end in one
// or two '='; white space and line breaks may stand anywhere. Anything else
// (another character, text after the padding, a short group) is no Base64.
qelwin::Base64DecodeRules StrictRules()
{
    qelwin::Base64DecodeRules rules;
    rules.blanks = " \t\r\n\f\v";
    return rules;
}

} // namespace

int Base64Decode(const char* in, ByteArray& out)
{
    if (!in)
        ThrowCryptException(102, L"in = NULL");
    const qelwin::Base64DecodeRules rules = StrictRules();
    const size_t textLength = std::strlen(in);
    // One pass into room for the longest result, cut to what it held.
    const size_t before = BytesSize(out);
    out.resize(before + qelwin::Base64DecodedBound(textLength));
    bool ok = false;
    const size_t length = qelwin::Base64Decode(in, textLength, rules, reinterpret_cast<uint8_t*>(&out[before]),
                                               out.size() - before, ok);
    if (!ok || length > static_cast<size_t>(INT_MAX)) {
        std::fill(out.begin() + static_cast<std::ptrdiff_t>(before), out.end(), 0);
        out.resize(before);
        ThrowCryptException(111, L"");
    }
    out.resize(before + length);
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
