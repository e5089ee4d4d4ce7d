#include "ExtBase64.h"

#include "OvkxException.h"

#include <platform/CryptoApiString.h>
#include <platform/SecureWipe.h>

#include <openssl/evp.h>

#include <climits>

namespace QelPennonExt {

size_t Base64Decode(const char* text, std::vector<uint8_t>& out)
{
    if (text == nullptr)
        ThrowOvkxException(OvkxException::InvalidParameter, L"in = NULL");
    std::string whole(text);
    if (whole.empty())
        return 0;
    if (whole.size() > UINT32_MAX)
        ThrowOvkxException(OvkxException::Base64Decoding);
    const qelwin::DWORD length = static_cast<qelwin::DWORD>(whole.size());
    qelwin::DWORD size = 0;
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

size_t Base64Encode(const uint8_t* bytes, size_t length, std::string& out)
{
    if (bytes == nullptr)
        ThrowOvkxException(OvkxException::InvalidParameter, L"in = NULL");
    if (length == 0)
        ThrowOvkxException(OvkxException::InvalidParameter, L"len = 0");
    if (length > static_cast<size_t>(INT_MAX) / 4 * 3)
        ThrowOvkxException(OvkxException::Base64Encoding);
    std::string text((length + 2) / 3 * 4 + 1, '\0');
    const int n = EVP_EncodeBlock(reinterpret_cast<unsigned char*>(&text[0]), bytes, static_cast<int>(length));
    if (n < 0)
        ThrowOvkxException(OvkxException::Base64Encoding);
    text.resize(static_cast<size_t>(n));
    out += text;
    return text.size();
}

} // namespace QelPennonExt
