/*
 * Decodes Base64 text, bare or between BEGIN and END lines, in two passes: the first checks the
 * text and measures the result, the second writes it. A length of 0 means the text is
 * null-terminated. The lengths and flags are reported before the buffer is judged, so a size query
 * and a too small buffer both learn the size needed.
 */
#include "platform/CryptoApiString.h"

#include <string>
#include <string_view>

#include "platform/Base64Codec.h"
#include "platform/LastError.h"
#include "platform/WinError.h"

namespace qelwin {

namespace {

// Base64 text with blanks between its characters: "=" only at the very end,
// at most two of them, and whole groups.
Base64DecodeRules Rules() {
    Base64DecodeRules rules;
    rules.blanks = " \t\r\n";
    return rules;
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
        // In "-----BEGIN X-----QUJD-----END X-----" the header's closing dashes are at 12 and the
        // footer at 21, so the body starts at 17 and has 21 - 12 - 5 = 4 characters. A missing
        // part carries npos forward to the check below.
        begin = whole.find("-----BEGIN ");
        const size_t headerEnd = begin == std::string_view::npos ? begin : whole.find("-----", begin + 11);
        const size_t footer = headerEnd == std::string_view::npos ? headerEnd : whole.find("-----END ", headerEnd + 5);
        if (footer == std::string_view::npos || whole.find("-----", footer + 9) == std::string_view::npos) {
            SetLastError(ERROR_INVALID_DATA);
            return 0;
        }
        body = whole.substr(headerEnd + 5, footer - headerEnd - 5);
    }
    bool ok = false;
    const size_t size = Base64Decode(body.data(), body.size(), Rules(), nullptr, 0, ok);
    if (!ok) {
        SetLastError(ERROR_INVALID_DATA);
        return 0;
    }
    // The caller's capacity is read before the same variable is overwritten with the size.
    const DWORD available = *binaryLength;
    *binaryLength = static_cast<DWORD>(size);
    if (skip != nullptr)
        *skip = static_cast<DWORD>(begin);
    if (usedFlags != nullptr)
        *usedFlags = flags;
    if (binary == nullptr)
        return 1;
    if (available < size) {
        SetLastError(ERROR_MORE_DATA);
        return 0;
    }
    if (Base64Decode(body.data(), body.size(), Rules(), binary, available, ok) != size || !ok) {
        SetLastError(ERROR_INVALID_DATA);
        return 0;
    }
    return 1;
}

} // namespace qelwin
