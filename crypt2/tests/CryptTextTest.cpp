/*
 * Checks the text helpers: conversion between charsets, hex output, time formatting, OpenSSL error
 * texts and the reading of X.509 names. Most of these functions report failure by an empty result
 * and do not throw, so a caller cannot tell a failed conversion from an empty input. Non-ASCII
 * expectations are mostly written as byte escapes, which keeps them independent of the charset of
 * the source.
 */
#include "crypt2/CryptText.h"
#include "crypt2/X509Helpers.h"

#include <gtest/gtest.h>

#include <openssl/err.h>
#include <openssl/evp.h>

using namespace QelCrypt2Lib;

TEST(CryptText, ConversionsBetweenCharsets)
{
    EXPECT_EQ(ConvertToWide("P\xC5\x99\xC3\xADklad", "UTF-8"), L"Příklad");
    EXPECT_EQ(ConvertToWide("P\xF8\xEDklad", "CP1250"), L"Příklad");
    EXPECT_EQ(ConvertToWide("abc", "char"), L"abc");
    EXPECT_EQ(ConvertToWide("\xFF\xFE", "UTF-8"), L"");
    EXPECT_EQ(ConvertFromWide(L"Příklad", "CP1250"), "P\xF8\xEDklad");
    // One character that the target charset lacks empties the whole result; it is not replaced or
    // left out.
    EXPECT_EQ(ConvertFromWide(L"Příklad", "ASCII"), "");
    // The flag selects ASCII when true and UTF-8 when false.
    EXPECT_EQ(ConvertFromWideTo(L"plain", true), "plain");
    EXPECT_EQ(ConvertFromWideTo(L"č", false), "\xC4\x8D");
    EXPECT_EQ(ToUpper("sha-256 abc"), "SHA-256 ABC");
}

TEST(CryptText, HexStringsAndTimes)
{
    const unsigned char bytes[] = {0x00, 0xAB, 0x10, 0xFF, 0x7E};
    EXPECT_EQ(ToHexString(bytes, 5, 0, nullptr), "00ab10ff7e");
    // A separator stands after each group of 2 bytes; the fifth byte forms a short last group with
    // nothing after it.
    EXPECT_EQ(ToHexString(bytes, 5, 2, ":"), "00ab:10ff:7e");
    EXPECT_EQ(ToHexString(bytes, 5, 1, " "), "00 ab 10 ff 7e");
    EXPECT_EQ(ToHexString(nullptr, 5, 1, " "), "");
    EXPECT_EQ(FormatTime(0, "%Y-%m-%d %H:%M:%S", 0), "1970-01-01 00:00:00");
    EXPECT_EQ(FormatTime(1700000000, "%d.%m.%Y %H:%M:%S", 0), "14.11.2023 22:13:20");
}

TEST(CryptText, OpenSslErrorTextEmptiesTheQueue)
{
    EXPECT_EQ(EVP_get_digestbyname("no such digest"), nullptr);
    ERR_raise_data(ERR_LIB_EVP, 100, "test failure");
    const std::string text = GetOpenSslErrorText("Decrypting failed.");
    // rfind with position 0 can match only at the start, so this is a test for the prefix.
    EXPECT_EQ(text.rfind("Decrypting failed. openssl errors:\n", 0), 0u) << text;
    EXPECT_NE(text.find("test failure"), std::string::npos) << text;
    // Errors left in the queue would turn up in the text of a later, unrelated failure.
    EXPECT_EQ(ERR_peek_error(), 0u);
}

TEST(X509Helpers, NameItemsInTargetCharset)
{
    X509_NAME* name = X509_NAME_new();
    X509_NAME_add_entry_by_txt(name, "CN", MBSTRING_UTF8, reinterpret_cast<const unsigned char*>("Řeka €"), -1, -1,
                               0);
    X509_NAME_add_entry_by_txt(name, "O", MBSTRING_ASC, reinterpret_cast<const unsigned char*>("Org"), -1, -1, 0);
    QEL_X509NAME_ITEM** items = QEL_X509Name_GetItems(name, "CP1250", '?');
    ASSERT_NE(items, nullptr);
    ASSERT_NE(items[0], nullptr);
    EXPECT_STREQ(items[0]->oid, "2.5.4.3");
    // The literal is split because a hex escape takes in all hex digits that follow, and the "e"
    // of "eka" is one.
    EXPECT_STREQ(items[0]->value, "\xD8" "eka \x80");
    EXPECT_STREQ(items[1]->oid, "2.5.4.10");
    EXPECT_STREQ(items[1]->value, "Org");
    // The array ends with a null pointer, which is how a caller finds the number of items.
    EXPECT_EQ(items[2], nullptr);
    QEL_X509Name_FreeItems(items);
    items = QEL_X509Name_GetItems(name, "ISO-8859-1", '?');
    ASSERT_NE(items, nullptr);
    // ISO-8859-1 has neither of the two special characters, so each becomes the given substitute,
    // unlike in ConvertFromWide, where the whole text is lost.
    EXPECT_STREQ(items[0]->value, "?eka ?");
    QEL_X509Name_FreeItems(items);
    EXPECT_EQ(QEL_X509Name_GetItems(nullptr, "UTF-8", ' '), nullptr);
    X509_NAME_free(name);
}

TEST(X509Helpers, PemAndDerConversions)
{
    unsigned char* der = nullptr;
    long length = 0;
    // Zero means success in these functions, so both malformed and null input have to give
    // something else.
    EXPECT_NE(QEL_X509Cer_PEM2DER("not a certificate", &der, &length, 0), 0);
    EXPECT_NE(QEL_X509Cer_PEM2DER(nullptr, &der, &length, 0), 0);
    char* pem = nullptr;
    EXPECT_NE(QEL_X509Cer_Int2PEM(nullptr, &pem), 0);
}

TEST(CryptText, ElevenSeventeenForms)
{
    EXPECT_EQ(ConvertToWide(nullptr, 0, "UTF-8"), L"");
    EXPECT_EQ(ConvertToWide("", 0, "UTF-8"), L"");
    EXPECT_EQ(ConvertToWide("abcdef", 3, "char"), L"abc");
    EXPECT_EQ(ConvertToWide("ab\0cd", 5, "char"), L"ab") << "the result ends at the first NUL";
    EXPECT_EQ(ConvertToWide("ok \xC3", 0, "UTF-8"), L"") << "an incomplete sequence gives nothing, not a part";
    EXPECT_EQ(ConvertWideString(std::string("P\xF8\xEDklad"), "CP1250"), L"Příklad");
    EXPECT_EQ(ConvertWideString(std::string(), "CP1250"), L"");
    EXPECT_EQ(ConvertToWide("x", 0, "NO-SUCH-CHARSET"), L"");
}

TEST(CryptText, ConvertFromWideFitsEveryText)
{
    // Characters from U+0800 up take three UTF-8 bytes, four from U+10000.
    const std::wstring wide = L"€€€€ 中文 𝄞𝄞";
    // The 10 characters need 12 + 1 + 6 + 1 + 8 = 28 bytes, so room for two bytes per character
    // would not be enough.
    EXPECT_EQ(ConvertFromWide(wide.c_str(), "UTF-8"), "\xE2\x82\xAC\xE2\x82\xAC\xE2\x82\xAC\xE2\x82\xAC "
                                                      "\xE4\xB8\xAD\xE6\x96\x87 \xF0\x9D\x84\x9E\xF0\x9D\x84\x9E");
    EXPECT_EQ(ConvertFromWide(static_cast<const wchar_t*>(nullptr), "UTF-8"), "");
    EXPECT_EQ(ConvertFromWide(L"", "UTF-8"), "");
    EXPECT_EQ(ConvertFromWideTo(L"heslo", true), "heslo");
    EXPECT_EQ(ConvertFromWideTo(L"heslíčko", true), "") << "a password outside ASCII gives nothing";
    EXPECT_EQ(ConvertFromWide(L"x", "NO-SUCH-CHARSET"), "");
}

TEST(CryptText, FormatTimeForms)
{
    const CryptTime zero = 0;
    EXPECT_EQ(FormatTime("%d.%m.%Y %H:%M:%S", &zero, false), L"01.01.1970 00:00:00");
    EXPECT_EQ(FormatTime("%d.%m.%Y", nullptr, false), L"");
    const CryptTime huge = INT64_MAX;
    // The year of this time is too large for the calendar fields, and the result is empty.
    EXPECT_EQ(FormatTime("%Y", &huge, false), L"");
    const std::string longFormat(100, 'A');
    // Output that is too long is cut to 79 characters and not dropped.
    EXPECT_EQ(FormatTime(longFormat.c_str(), &zero, false), std::wstring(79, L'A'));
}
