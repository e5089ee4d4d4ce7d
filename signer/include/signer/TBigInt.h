// An arbitrary-size integer of the signing engine, read from hexadecimal
// text (certificate serial numbers) and written as decimal text.
#pragma once

#include <memory>
#include <string>

struct bignum_st;

class TBigInt {
public:
    // A leading "0x" or "0X" is skipped when the text is longer than two
    // characters; reading stops at the first character that is not a
    // hexadecimal digit. A null or empty text, or one without a leading
    // digit, gives no number.
    explicit TBigInt(const char* hex);
    virtual ~TBigInt();
    TBigInt(const TBigInt&) = delete;
    TBigInt& operator=(const TBigInt&) = delete;

    bool IsValid() const { return number_ != nullptr; }
    // Decimal digits, no leading zeros; empty without a number.
    std::string ToDecimal() const;

private:
    bignum_st* number_ = nullptr;
};
