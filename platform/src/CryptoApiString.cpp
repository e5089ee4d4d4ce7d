#include "platform/CryptoApiString.h"

#include <openssl/evp.h>

#include <cstring>
#include <optional>
#include <string>
#include <vector>

#include "platform/LastError.h"
#include "platform/WinError.h"

namespace qelwin {

namespace {

std::optional<std::vector<BYTE>> DecodeBase64(const std::string& text) {
    std::string clean;
    for (char c : text) {
        if (c == ' ' || c == '\t' || c == '\r' || c == '\n')
            continue;
        const bool alphabet = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') ||
                              c == '+' || c == '/' || c == '=';
        if (!alphabet)
            return std::nullopt;
        clean += c;
    }
    if (clean.size() % 4 != 0)
        return std::nullopt;
    size_t padding = 0;
    while (padding < clean.size() && clean[clean.size() - 1 - padding] == '=')
        ++padding;
    const size_t firstPad = clean.find('=');
    if (padding > 2 || (firstPad != std::string::npos && firstPad != clean.size() - padding))
        return std::nullopt;
    std::vector<BYTE> out(clean.size() / 4 * 3 + 1);
    if (!clean.empty() && EVP_DecodeBlock(out.data(), reinterpret_cast<const unsigned char*>(clean.data()),
                                          static_cast<int>(clean.size())) < 0)
        return std::nullopt;
    out.resize(clean.size() / 4 * 3 - padding);
    return out;
}

} // namespace

BOOL CryptStringToBinaryA(LPCSTR text, DWORD length, DWORD flags, BYTE* binary, DWORD* binaryLength, DWORD* skip,
                          DWORD* usedFlags) {
    if (text == nullptr || binaryLength == nullptr ||
        (flags != CRYPT_STRING_BASE64HEADER && flags != CRYPT_STRING_BASE64 && flags != CRYPT_STRING_BASE64_ANY)) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return 0;
    }
    const std::string whole = length == 0 ? std::string(text) : std::string(text, length);
    if (flags == CRYPT_STRING_BASE64_ANY)
        flags = whole.find("-----BEGIN ") != std::string::npos ? CRYPT_STRING_BASE64HEADER : CRYPT_STRING_BASE64;
    std::string body = whole;
    size_t begin = 0;
    if (flags == CRYPT_STRING_BASE64HEADER) {
        begin = whole.find("-----BEGIN ");
        const size_t headerEnd = begin == std::string::npos ? begin : whole.find("-----", begin + 11);
        const size_t footer = headerEnd == std::string::npos ? headerEnd : whole.find("-----END ", headerEnd + 5);
        if (footer == std::string::npos || whole.find("-----", footer + 9) == std::string::npos) {
            SetLastError(ERROR_INVALID_DATA);
            return 0;
        }
        body = whole.substr(headerEnd + 5, footer - headerEnd - 5);
    }
    const auto bytes = DecodeBase64(body);
    if (!bytes) {
        SetLastError(ERROR_INVALID_DATA);
        return 0;
    }
    const DWORD available = *binaryLength;
    *binaryLength = static_cast<DWORD>(bytes->size());
    if (skip != nullptr)
        *skip = static_cast<DWORD>(begin);
    if (usedFlags != nullptr)
        *usedFlags = flags;
    if (binary == nullptr)
        return 1;
    if (available < bytes->size()) {
        SetLastError(ERROR_MORE_DATA);
        return 0;
    }
    if (!bytes->empty())
        std::memcpy(binary, bytes->data(), bytes->size());
    return 1;
}

} // namespace qelwin
