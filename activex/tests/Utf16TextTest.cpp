// Page texts between UTF-16 and UTF-8: strict both ways.
#include <gtest/gtest.h>

#include "platform/Utf16Text.h"

using namespace qelwin;

TEST(Utf16Text, RoundTripsAndRefusesDamagedText) {
    const std::u16string text = u"a\u00e9\u20ac\U0001F600z";
    const std::optional<std::string> utf8 = Utf16ToUtf8(text.data(), text.size());
    ASSERT_TRUE(utf8);
    EXPECT_EQ(*utf8, std::string(reinterpret_cast<const char*>(u8"a\u00e9\u20ac\U0001F600z")));
    EXPECT_EQ(Utf8ToUtf16(*utf8), text);

    const char16_t lone[] = {u'a', 0xD800, u'b'};
    EXPECT_FALSE(Utf16ToUtf8(lone, 3));
    const char16_t trail[] = {0xDC00};
    EXPECT_FALSE(Utf16ToUtf8(trail, 1));
    for (const char* bad : {"\xC0\xAF", "\xE0\x80\xAF", "\xED\xA0\x80", "\xF4\x90\x80\x80", "\xE2\x82", "\x80", "\xFF"})
        EXPECT_FALSE(Utf8ToUtf16(bad)) << bad;
    EXPECT_EQ(Utf8ToUtf16(""), u"");
}
