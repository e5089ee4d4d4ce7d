/*
 * Converts between base64 and bytes, appending to the caller's buffer and throwing OvkxException
 * for input it refuses. Decoding works in a local buffer, so `out` is unchanged when the text is
 * invalid.
 */
#include "ExtBase64.h"

#include "OvkxException.h"

#include <platform/Base64Codec.h>
#include <platform/CryptoApiString.h>
#include <platform/SecureWipe.h>

#include <climits>

namespace QelPennonExt {

size_t Base64Decode(const char* text, std::vector<uint8_t>& out)
{
    if (text == nullptr)
        ThrowOvkxException(OvkxException::InvalidParameter, L"in = NULL");
    std::string whole(text);
    // Empty text is no error here, only zero bytes; Base64DecodeSome is the one that refuses it.
    if (whole.empty())
        return 0;
    if (whole.size() > UINT32_MAX)
        ThrowOvkxException(OvkxException::Base64Decoding);
    const qelwin::DWORD length = static_cast<qelwin::DWORD>(whole.size());
    qelwin::DWORD size = 0;
    // With a null buffer the call only reports the size needed; the second call fills the buffer
    // and sets `size` to the bytes written.
    if (!qelwin::CryptStringToBinaryA(whole.data(), length, qelwin::CRYPT_STRING_BASE64_ANY, nullptr, &size, nullptr,
                                      nullptr))
        ThrowOvkxException(OvkxException::Base64Decoding);
    std::vector<uint8_t> bytes(size);
    if (!qelwin::CryptStringToBinaryA(whole.data(), length, qelwin::CRYPT_STRING_BASE64_ANY, bytes.data(), &size,
                                      nullptr, nullptr))
        ThrowOvkxException(OvkxException::Base64Decoding);
    bytes.resize(size);
    out.insert(out.end(), bytes.begin(), bytes.end());
    // The text may be a secret key: neither copy is left in freed memory.
    qelwin::SecureWipe(bytes.data(), bytes.size());
    qelwin::SecureWipe(whole);
    return size;
}

std::vector<uint8_t> Base64DecodeSome(const char* text)
{
    std::vector<uint8_t> bytes;
    if (Base64Decode(text, bytes) == 0)
        ThrowOvkxException(OvkxException::Base64Decoding);
    return bytes;
}

size_t Base64Encode(const uint8_t* bytes, size_t length, std::string& out)
{
    if (bytes == nullptr)
        ThrowOvkxException(OvkxException::InvalidParameter, L"in = NULL");
    if (length == 0)
        ThrowOvkxException(OvkxException::InvalidParameter, L"len = 0");
    // Four characters stand for three bytes, so the limit of 1610612733 bytes gives 2147483644
    // characters, just within INT_MAX.
    if (length > static_cast<size_t>(INT_MAX) / 4 * 3)
        ThrowOvkxException(OvkxException::Base64Encoding);
    // `out` may already hold text, so the length returned is the growth and not the whole size.
    const size_t before = out.size();
    qelwin::Base64Encode(bytes, length, qelwin::Base64EncodeRules(), out);
    return out.size() - before;
}

} // namespace QelPennonExt
