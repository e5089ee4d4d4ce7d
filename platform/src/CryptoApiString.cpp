#include "platform/CryptoApiString.h"

#include <openssl/evp.h>

#include <cstring>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/LastError.h"
#include "platform/WinError.h"

namespace qelwin {

namespace {

bool Blank(char c) {
    return c == ' ' || c == '\t' || c == '\r' || c == '\n';
}

bool InAlphabet(char c) {
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '+' || c == '/' ||
           c == '=';
}

// The decoded size of base64 text with blanks between its characters, or
// none when it is no such text. Nothing of the text is copied.
std::optional<size_t> DecodedSize(const char* text, size_t length) {
    size_t count = 0;
    size_t padding = 0;
    for (size_t i = 0; i < length; ++i) {
        const char c = text[i];
        if (Blank(c))
            continue;
        if (!InAlphabet(c))
            return std::nullopt;
        // '=' only at the very end, at most two of them.
        if (c == '=')
            ++padding;
        else if (padding != 0)
            return std::nullopt;
        ++count;
    }
    if (count % 4 != 0 || padding > 2)
        return std::nullopt;
    return count / 4 * 3 - padding;
}

// Decodes checked text (DecodedSize) into `out`, a group of characters at a
// time without blanks.
bool DecodeInto(const char* text, size_t length, BYTE* out) {
    char group[4096];
    unsigned char decoded[4096 / 4 * 3];
    size_t filled = 0;
    size_t written = 0;
    auto flush = [&]() {
        if (filled == 0)
            return true;
        const int n = EVP_DecodeBlock(decoded, reinterpret_cast<const unsigned char*>(group), static_cast<int>(filled));
        if (n < 0)
            return false;
        size_t bytes = filled / 4 * 3;
        for (size_t i = filled; i > 0 && group[i - 1] == '='; --i)
            --bytes;
        std::memcpy(out + written, decoded, bytes);
        written += bytes;
        filled = 0;
        return true;
    };
    for (size_t i = 0; i < length; ++i) {
        if (Blank(text[i]))
            continue;
        group[filled++] = text[i];
        if (filled == sizeof group && !flush())
            return false;
    }
    return flush();
}

} // namespace

BOOL CryptStringToBinaryA(LPCSTR text, DWORD length, DWORD flags, BYTE* binary, DWORD* binaryLength, DWORD* skip,
                          DWORD* usedFlags) {
    if (text == nullptr || binaryLength == nullptr ||
        (flags != CRYPT_STRING_BASE64HEADER && flags != CRYPT_STRING_BASE64 && flags != CRYPT_STRING_BASE64_ANY)) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return 0;
    }
    // The text is read where it lies: a large content is not copied.
    const std::string_view whole = length == 0 ? std::string_view(text) : std::string_view(text, length);
    if (flags == CRYPT_STRING_BASE64_ANY)
        flags = whole.find("-----BEGIN ") != std::string_view::npos ? CRYPT_STRING_BASE64HEADER : CRYPT_STRING_BASE64;
    std::string_view body = whole;
    size_t begin = 0;
    if (flags == CRYPT_STRING_BASE64HEADER) {
        begin = whole.find("-----BEGIN ");
        const size_t headerEnd = begin == std::string_view::npos ? begin : whole.find("-----", begin + 11);
        const size_t footer = headerEnd == std::string_view::npos ? headerEnd : whole.find("-----END ", headerEnd + 5);
        if (footer == std::string_view::npos || whole.find("-----", footer + 9) == std::string_view::npos) {
            SetLastError(ERROR_INVALID_DATA);
            return 0;
        }
        body = whole.substr(headerEnd + 5, footer - headerEnd - 5);
    }
    const std::optional<size_t> size = DecodedSize(body.data(), body.size());
    if (!size) {
        SetLastError(ERROR_INVALID_DATA);
        return 0;
    }
    const DWORD available = *binaryLength;
    *binaryLength = static_cast<DWORD>(*size);
    if (skip != nullptr)
        *skip = static_cast<DWORD>(begin);
    if (usedFlags != nullptr)
        *usedFlags = flags;
    if (binary == nullptr)
        return 1;
    if (available < *size) {
        SetLastError(ERROR_MORE_DATA);
        return 0;
    }
    if (!DecodeInto(body.data(), body.size(), binary)) {
        SetLastError(ERROR_INVALID_DATA);
        return 0;
    }
    return 1;
}

} // namespace qelwin
