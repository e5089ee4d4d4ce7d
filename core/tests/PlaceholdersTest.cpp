#include "core/Placeholders.h"

#include <gtest/gtest.h>

using Tarnel::Core::SubstitutePlaceholders;

TEST(SubstitutePlaceholders, OneArgument)
{
    const struct {
        const char* text;
        const char* argument;
        const char* expected;
    } cases[] = {
        {"Enter PIN for {0}", "Reader A", "Enter PIN for Reader A"},
        {"no placeholders", "x", "no placeholders"},
        {"{0}{0}", "ab", "abab"},
        {"{0}}", "x", "{0}}"},
        {"{{0}}", "x", "{{0}}"},
        {"{{0}", "x", "{x"},
        {"{x} {} {-1}", "x", "{x} {} {-1}"},
        {"", "x", ""},
        {"{0}", "", ""},
        // beyond the arguments: kept as it is instead of failing
        {"tries: {1}", "x", "tries: {1}"},
        {"{99999999999999999999999} {0}", "x", "{99999999999999999999999} x"},
        {"{0} and {1}", "{1}", "{1} and {1}"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(SubstitutePlaceholders(c.text, c.argument), c.expected) << c.text;
}

TEST(SubstitutePlaceholders, ThreeArguments)
{
    const struct {
        const char* text;
        const char* expected;
    } cases[] = {
        {"{2}-{1}-{0}-{1}", "7-3-A-3"},
        {"{007}", "{007}"},
        {"{002}", "7"},
        {"{3}", "{3}"},
        {"x{1}y", "x3y"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(SubstitutePlaceholders(c.text, "A", 3, 7), c.expected) << c.text;
    EXPECT_EQ(SubstitutePlaceholders("{1}/{2}", "", -2147483647 - 1, -5), "-2147483648/-5");
}

TEST(SubstitutePlaceholders, NumberThenText)
{
    EXPECT_EQ(SubstitutePlaceholders("{1}: {0} attempts left", 2, "PIN"), "PIN: 2 attempts left");
    EXPECT_EQ(SubstitutePlaceholders("{0}{0} {2}", -1, "x"), "-1-1 {2}");
}
