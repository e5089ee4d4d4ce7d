#include "signer/certificates/TBigInt.h"

#include <cctype>
#include <cstring>
#include <openssl/bn.h>
#include <openssl/crypto.h>

#include <string>

namespace {

// Serial numbers hold at most 20 bytes; a number far above that is refused,
// since its decimal text costs time that grows with the square of its size.
constexpr int kMaxBits = 8192;

// The number when it is within the bound; otherwise it is freed.
bignum_st* Bounded(BIGNUM* number) {
    if (number != nullptr && BN_num_bits(number) > kMaxBits) {
        BN_free(number);
        return nullptr;
    }
    return number;
}

} // namespace

TBigInt::TBigInt(const char* hex) {
    if (hex == nullptr || *hex == '\0')
        return;
    size_t length = std::strlen(hex);
    if (length > 2 && hex[0] == '0' && (hex[1] == 'x' || hex[1] == 'X')) {
        hex += 2;
        length -= 2;
    }
    const bool negative = length > 0 && hex[0] == '-';
    const size_t start = negative ? 1 : 0;
    size_t end = start;
    while (end < length && std::isxdigit(static_cast<unsigned char>(hex[end])))
        ++end;
    // Only the sign and the digits reach the reader; no digit reads as 0.
    const std::string number = end == start ? std::string("0") : std::string(hex, end);
    if (BN_hex2bn(&number_, number.c_str()) == 0) {
        BN_free(number_);
        number_ = nullptr;
    }
    number_ = Bounded(number_);
}

TBigInt::TBigInt(const uint8_t* bytes, size_t length) {
    if (length > static_cast<size_t>(INT32_MAX))
        return;
    number_ = Bounded(BN_bin2bn(bytes, bytes != nullptr ? static_cast<int>(length) : 0, nullptr));
}

TBigInt::TBigInt(const TBigInt& other) : number_(other.number_ ? BN_dup(other.number_) : nullptr) {}

TBigInt::~TBigInt() { BN_free(number_); }

std::string TBigInt::ToDecimal() const {
    if (number_ == nullptr)
        return {};
    char* text = BN_bn2dec(number_);
    std::string out = text != nullptr ? text : "";
    OPENSSL_free(text);
    return out;
}
