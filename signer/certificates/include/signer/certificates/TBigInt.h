// An arbitrary-size integer of the signing engine: certificate serial
// numbers read from hexadecimal text or bytes and written as decimal text.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

struct bignum_st;

class TBigInt {
public:
    // A leading "0x" or "0X" is skipped when the text is longer than two
    // characters; then an optional "-" and the hexadecimal digits up to the
    // first other character are read (no digit gives 0). A null or empty
    // text gives no number, and so does a number of more than 8192 bits.
    explicit TBigInt(const char* hex);
    // The unsigned number of big-endian bytes; no bytes give 0. More than
    // 8192 bits give no number.
    TBigInt(const uint8_t* bytes, size_t length);
    TBigInt(const TBigInt& other);
    TBigInt& operator=(const TBigInt&) = delete;
    virtual ~TBigInt();

    bool IsValid() const { return number_ != nullptr; }
    // Decimal text as BN_bn2dec writes it ("0", "-" for a negative number);
    // empty without a number.
    std::string ToDecimal() const;

private:
    bignum_st* number_ = nullptr;
};
