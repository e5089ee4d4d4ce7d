/*
 * Wraps the C base64 encoder for std::string output, turning bad input and encoder failure into
 * exceptions.
 */
#include "http/Base64Encode.h"

#include "http/HttpClientException.h"

#include <common/QelHelpers.h>

#include <openssl/crypto.h>

#include <cstdlib>
#include <cstring>

namespace QelHttpClientLib {

size_t Base64Encode(const unsigned char* in, size_t length, std::string& out, int lineMode)
{
    if (!in)
        throw QelHttpClientException(102, L"in = NULL");
    if (length == 0)
        throw QelHttpClientException(102, L"len = 0");
    char* text = lineMode == 0 ? qel_base64_encode(in, static_cast<long>(length), 0, nullptr)
                               : qel_base64_encode(in, static_cast<long>(length), 76, lineMode == 1 ? "\r\n" : "\n");
    if (!text)
        throw QelHttpClientException(105);
    // The string takes its copy first, because the C buffer is wiped next. The wipe must precede
    // the free, and the caller's copy remains readable.
    out = text;
    // The encoded text may be a credential (Basic authentication).
    OPENSSL_cleanse(text, std::strlen(text));
    std::free(text);
    return out.size();
}

} // namespace QelHttpClientLib
