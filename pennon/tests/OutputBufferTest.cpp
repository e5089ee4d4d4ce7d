// Output buffers: exact sizes, empty results as null, and release of only
// what the library gave out.
#include "OutputBuffers.h"

#include <pennon/QelPennon.h>

#include <gtest/gtest.h>

#include <cstring>

using namespace QelPennon;

// Copies texts and bytes into output buffers and releases them again, checking content, length and
// ownership. Texts end at their first NUL, bytes keep their zeros, and an empty result is a null
// pointer with status 0.
TEST(OutputBufferTest, TextsStopAtTheirFirstNulAndEmptyResultsAreNull)
{
    char* narrow = nullptr;
    // The length 7 is given because a string built from the literal alone would already end at
    // abc.
    ASSERT_EQ(CopyNarrowText(std::string("abc\0def", 7), &narrow), 0);
    EXPECT_STREQ(narrow, "abc");
    EXPECT_TRUE(FreeOutputBuffer(narrow));

    char16_t* wide = nullptr;
    // The last character lies above U+FFFF and takes two char16_t units, a surrogate pair.
    ASSERT_EQ(CopyWideText(L"\u017Elu\u0165ou\u010Dk\u00FD \U0001D11E", &wide), 0);
    EXPECT_EQ(std::u16string(wide), u"\u017Elu\u0165ou\u010Dk\u00FD \U0001D11E");
    EXPECT_TRUE(FreeOutputBuffer(wide));

    narrow = reinterpret_cast<char*>(uintptr_t{1});
    EXPECT_EQ(CopyNarrowText("", &narrow), 0);
    EXPECT_EQ(narrow, nullptr);
    wide = reinterpret_cast<char16_t*>(uintptr_t{1});
    EXPECT_EQ(CopyWideText(L"", &wide), 0);
    EXPECT_EQ(wide, nullptr);

    unsigned char* bytes = nullptr;
    int32_t length = -1;
    ASSERT_EQ(CopyBytes({0, 1, 0, 2}, &bytes, &length), 0);
    ASSERT_EQ(length, 4);
    EXPECT_EQ(std::memcmp(bytes, "\0\1\0\2", 4), 0);
    EXPECT_TRUE(FreeOutputBuffer(bytes));
    EXPECT_EQ(CopyBytes({}, &bytes, &length), 0);
    EXPECT_EQ(bytes, nullptr);
    EXPECT_EQ(length, 0);
}

TEST(OutputBufferTest, OnlyBuffersGivenOutAreReleasedAndOnlyOnce)
{
    char* text = nullptr;
    ASSERT_EQ(CopyNarrowText("x", &text), 0);
    EXPECT_EQ(OvkFreeBuffer(text), 0);
    EXPECT_FALSE(FreeOutputBuffer(text)) << "released twice";
    char own[4] = "abc";
    // OvkFreeBuffer answers 0 even for foreign memory; only FreeOutputBuffer tells whether
    // something was released.
    EXPECT_EQ(OvkFreeBuffer(own), 0);
    EXPECT_FALSE(FreeOutputBuffer(own));
    EXPECT_EQ(OvkFreeBuffer(nullptr), 0);
}
