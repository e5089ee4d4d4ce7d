#include "signer/TBigInt.h"

#include <cctype>
#include <cstring>
#include <openssl/bn.h>
#include <openssl/crypto.h>

TBigInt::TBigInt(const char* hex) {
    if (hex == nullptr)
        return;
    size_t length = std::strlen(hex);
    if (length > 2 && hex[0] == '0' && (hex[1] == 'x' || hex[1] == 'X')) {
        hex += 2;
        length -= 2;
    }
    size_t digits = 0;
    while (digits < length && std::isxdigit(static_cast<unsigned char>(hex[digits])))
        ++digits;
    if (digits == 0)
        return;
    // Only the digits reach the reader: a sign or other text after them plays no part.
    const std::string number(hex, digits);
    if (BN_hex2bn(&number_, number.c_str()) == 0)
        number_ = nullptr;
}

TBigInt::~TBigInt() { BN_free(number_); }

std::string TBigInt::ToDecimal() const {
    if (number_ == nullptr)
        return {};
    char* text = BN_bn2dec(number_);
    std::string out = text != nullptr ? text : "";
    OPENSSL_free(text);
    return out;
}
