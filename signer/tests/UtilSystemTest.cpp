// Big numbers, the code-page forms, locale dates, the log of the last error,
// byte arrays for COM and the trusted-issuer store.
#include <gtest/gtest.h>

#include <cstdlib>

#include "platform/LastError.h"
#include "platform/com/Variant.h"
#include "signer/certificates/TBigInt.h"
#include "signer/certificates/TCertTrustedStore.h"
#include "signer/TLog.h"
#include "signer/TUtil.h"

using namespace qelcom;

// IsValid is expected from the text alone: true for everything but null and "". So "zz" counts as
// valid with the value 0, while "" is invalid and its decimal text is empty.
TEST(SignerBigInt, HexTextToDecimal) {
    struct Case {
        const char* hex;
        const char* decimal;
    };
    const Case cases[] = {
        {"0100", "256"},
        {"0x0100", "256"},
        {"0X0100", "256"},
        {"0x", "0"},        // two characters: not a prefix
        {"0", "0"},
        {"ff zz", "255"},   // reading stops at the first non-digit
        {"DE0B6B3A7640000", "1000000000000000000"},
        {"-5", "-5"},       // a sign is read as BN_hex2bn reads it
        {"zz", "0"},        // no digit gives 0
        {"0xzz", "0"},
        {"", ""},
        {nullptr, ""},
    };
    for (const Case& c : cases) {
        TBigInt number(c.hex);
        EXPECT_EQ(number.ToDecimal(), c.decimal) << (c.hex ? c.hex : "(null)");
        EXPECT_EQ(number.IsValid(), c.hex != nullptr && *c.hex != '\0');
    }
    EXPECT_EQ(TUtil::HexToDecimal("0x0100"), "256");
}

TEST(SignerUtil, CodePageForms) {
    // The count 3 is spelled out because a u16string built from the bare literal would end at the
    // zero. A length of -1 converts the terminator too, so two letters give three units.
    EXPECT_EQ(TUtil::MultiByteToWide("ab", -1, 0), std::u16string(u"ab\0", 3)); // the zero comes along
    EXPECT_EQ(TUtil::MultiByteToWide("ab", 1, 0), u"a");
    // The length 1 stops before the x; byte 0xE8 is U+010D in code page 1250.
    EXPECT_EQ(TUtil::MultiByteToWide("\xE8x", 1, 1250), u"\u010D");
    EXPECT_EQ(TUtil::MultiByteToWide(nullptr, -1, 0), u"");
    // A negative length other than -1 gives an empty result here, as null does.
    EXPECT_EQ(TUtil::MultiByteToWide("ab", -2, 0), u"");
    EXPECT_EQ(TUtil::StrToWStr("", 1250), u"");
    // Unlike the form with length -1, the result carries no trailing zero.
    EXPECT_EQ(TUtil::StrToWStr("\xE8", 1250), u"\u010D");
    EXPECT_EQ(TUtil::Utf8ToAnsi("\xC4\x8D"), "\xC4\x8D"); // CP_ACP is UTF-8
    EXPECT_EQ(TUtil::Utf8ToAnsi(nullptr), "");
    // 0xC4 opens a two-byte sequence, and its second byte is not there.
    EXPECT_EQ(TUtil::Utf8ToAnsi("\xC4"), ""); // not UTF-8
}

TEST(SignerUtil, FileTimeInTheUsersLocale) {
    const char* saved = std::getenv("LC_ALL");
    // Copied because setenv may invalidate the pointer getenv returned; afterwards the pointer is
    // used for the null test alone.
    const std::string keep = saved != nullptr ? saved : "";
    // The expected texts are those of the C locale: English names and month/day/two-digit year.
    setenv("LC_ALL", "C", 1);
    const uint64_t fileTime = 132481859900000000ULL; // 2020-10-26 11:39:50
    EXPECT_EQ(TUtil::FileTimeToString(fileTime), "20201026113950");
    EXPECT_EQ(TUtil::FormatFileTimeLocal(1, fileTime), "10/26/20 11:39:50");
    EXPECT_EQ(TUtil::FormatFileTimeLocal(2, fileTime), "Monday, 26 October 2020 11:39:50");
    // 20 days of 86400 seconds, each 10000000 units of 100 ns, lead from 26 to 6 October, which
    // shows that a one-digit day gets no leading zero. ULL keeps the product in 64 bits.
    EXPECT_EQ(TUtil::FormatFileTimeLocal(2, fileTime - 20ULL * 86400 * 10000000), "Tuesday, 6 October 2020 11:39:50");
    // A variable that was not set is removed again, since an empty LC_ALL is not the same as none.
    saved != nullptr ? setenv("LC_ALL", keep.c_str(), 1) : unsetenv("LC_ALL");
}

TEST(SignerUtil, LogLastError) {
    // Records left by earlier tests would upset the count of one below.
    TLog::ReleaseInstance();
    TLog::GetInstance()->SetLevel(3);
    qelwin::SetLastError(0);
    // With a last error of 0 nothing is logged, so the one record found below belongs to the
    // second call.
    TUtil::LogLastError(1, "open: ");
    qelwin::SetLastError(5);
    TUtil::LogLastError(2, "open: ");
    // Level 4 does not pass the level 3 set above.
    TUtil::LogLastError(4, "masked: ");
    // Logging must leave the last error as it was, so that a caller can still read it afterwards.
    EXPECT_EQ(qelwin::GetLastError(), 5u);
    std::vector<std::string> records;
    TLog::GetInstance()->GetRecords(records);
    ASSERT_EQ(records.size(), 1u);
    EXPECT_NE(records[0].find("> WARN open: 0x00000005 (5)"), std::string::npos) << records[0];
    TLog::ReleaseInstance();
    qelwin::SetLastError(0);
}

TEST(SignerUtil, BytesToVariant) {
    // The sizes cover no bytes, a lone zero, a zero in the middle that would end a C string, and a
    // length above 65535.
    const std::vector<std::vector<uint8_t>> cases = {{}, {0x00}, {0x41, 0x00, 0xFF}, std::vector<uint8_t>(70000, 7)};
    for (const auto& bytes : cases) {
        VARIANT value;
        value.vt = VT_I4; // overwritten without being read
        ASSERT_TRUE(TUtil::BytesToVariant(bytes, &value));
        // 0x2011 is VT_ARRAY (0x2000) with VT_UI1 (0x11).
        EXPECT_EQ(value.vt, 0x2011);
        // The byte put in beforehand shows that VariantBytes replaces the contents; otherwise the
        // empty case would compare {1} with {}.
        std::vector<uint8_t> back = {1};
        ASSERT_TRUE(VariantBytes(value, back));
        EXPECT_EQ(back, bytes);
        if (bytes.empty()) {
            // No bytes means no array at all, yet the type still says byte array and VariantBytes
            // accepts the null pointer.
            EXPECT_EQ(value.parray, nullptr);
        } else {
            int32_t low = -1, high = -1;
            EXPECT_EQ(SafeArrayGetLBound(value.parray, 1, &low), S_OK);
            EXPECT_EQ(SafeArrayGetUBound(value.parray, 1, &high), S_OK);
            EXPECT_EQ(low, 0);
            // Bounds are inclusive: three bytes run from 0 to 2, and 70000 bytes end at 69999.
            EXPECT_EQ(high, static_cast<int32_t>(bytes.size()) - 1);
            // Dimensions count from 1 and the array has one.
            EXPECT_EQ(SafeArrayGetLBound(value.parray, 2, &low), DISP_E_BADINDEX);
        }
        EXPECT_EQ(VariantClear(&value), S_OK);
        EXPECT_EQ(value.vt, VT_EMPTY);
    }
    EXPECT_FALSE(TUtil::BytesToVariant({1}, nullptr));
}

TEST(SignerUtil, VariantArraysInUseAndOtherValues) {
    VARIANT value;
    ASSERT_TRUE(TUtil::BytesToVariant({1, 2}, &value));
    void* data = nullptr;
    ASSERT_EQ(SafeArrayAccessData(value.parray, &data), S_OK);
    // SafeArrayAccessData locks the array. The refused clear leaves the value as owner, so the
    // bytes can still be read and the clear after the unlock succeeds.
    EXPECT_EQ(VariantClear(&value), DISP_E_ARRAYISLOCKED); // nothing freed while accessed
    EXPECT_EQ(static_cast<uint8_t*>(data)[1], 2);
    EXPECT_EQ(SafeArrayUnaccessData(value.parray), S_OK);
    // Each unaccess must pair with an access; the surplus one is reported.
    EXPECT_EQ(SafeArrayUnaccessData(value.parray), E_UNEXPECTED);
    EXPECT_EQ(VariantClear(&value), S_OK);

    std::vector<uint8_t> bytes;
    VariantInit(&value);
    EXPECT_FALSE(VariantBytes(value, bytes));
    value.vt = VT_BSTR;
    value.bstrVal = SysAllocString(u"text");
    EXPECT_FALSE(VariantBytes(value, bytes));
    // Clearing also frees the string, which the value owns.
    EXPECT_EQ(VariantClear(&value), S_OK);
    const SAFEARRAYBOUND bound{4, 0};
    // The same bound is refused once for the element type and once for the number of dimensions.
    EXPECT_EQ(SafeArrayCreate(VT_BSTR, 1, &bound), nullptr);
    EXPECT_EQ(SafeArrayCreate(VT_UI1, 2, &bound), nullptr);
}

TEST(SignerTrustedStore, OneFlagWordForTheProcess) {
    TCertTrustedStore& store = TCertTrustedStore::GetInstance();
    EXPECT_EQ(&store, &TCertTrustedStore::GetInstance());
    // The flags belong to the one instance of the process and would outlast this test, so they are
    // put back at the end.
    const uint32_t before = store.GetFlags();
    store.SetFlags(0x10);
    EXPECT_EQ(TCertTrustedStore::GetInstance().GetFlags(), 0x10u);
    store.SetFlags(before);
}
