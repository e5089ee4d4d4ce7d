// The card number shown for the serial-number bytes of a card: four groups
// of digits, or the bytes in hexadecimal.
#include "workers/CardNumber.h"

#include "common/QelException.h"

#include <gtest/gtest.h>

#include <string>

namespace {

std::vector<unsigned char> Bytes(const std::string& text)
{
    return std::vector<unsigned char>(text.begin(), text.end());
}

TEST(FormatCardNumber, DigitsInGroupsOtherBytesInHex)
{
    const struct {
        std::string bytes;
        const char* shown;
    } cases[] = {
        {"5550666077708880", "5550 6660 7770 8880"},
        // Shorter: shorter and empty groups; longer: the rest is lost.
        {"12345", "1234 5  "},
        {"55506660777088809999", "5550 6660 7770 8880"},
        {std::string("\x01\xAB", 2), "0x01AB"},
        // Printable is not enough.
        {"5550A66077708880", "0x35353530413636303737373038383830"},
        {std::string("1234\0", 5), "0x3132333400"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(FormatCardNumber(Bytes(c.bytes)).toStdString(), c.shown) << c.shown;
}

TEST(FormatCardNumber, NoBytesThrow)
{
    try {
        FormatCardNumber({});
        FAIL() << "no exception";
    } catch (const qelstd::StdLibException& e) {
        EXPECT_EQ(e.GetErrorNumber(), qelstd::StdLibException::OutOfBounds);
    }
}

} // namespace

namespace {

TEST(CardNumberConversions, CopiesAndHexText)
{
    const std::vector<unsigned char> bytes{0x00, 0x7F, 0xAB, 0xFF};
    const QByteArray copy = ToQByteArray(bytes);
    EXPECT_EQ(QByteArray("\x00\x7F\xAB\xFF", 4), copy);
    EXPECT_EQ(bytes, ToByteVector(copy));
    EXPECT_TRUE(ToByteVector(QByteArray()).empty());
    EXPECT_THROW(ToQByteArray({}), std::out_of_range);
    EXPECT_EQ(QStringLiteral("007FABFF"), ToHexText(bytes.data(), bytes.size()));
    EXPECT_EQ(QString(), ToHexText(bytes.data(), 0));
    EXPECT_TRUE(IsAllDigits({}));
    EXPECT_TRUE(IsAllDigits(Bytes("0123456789")));
    EXPECT_FALSE(IsAllDigits(Bytes("12/4")));
}

} // namespace
