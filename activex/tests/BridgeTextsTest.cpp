// The bridge's error texts, the page's error message and the directive check.
#include <gtest/gtest.h>

#include "activex/AxBase64.h"
#include "activex/AxException.h"
#include "activex/Directive.h"

using namespace qelax;

TEST(AxException, ErrorTextJoinsDescriptionAndMessage) {
    EXPECT_EQ(AxException(11005, "CreateHostProcess: IE process is running in Protected Mode.").ErrorText(),
              "Description: Wrong IE integrity level or Protected Mode.   Message: CreateHostProcess: IE process is "
              "running in Protected Mode.");
    EXPECT_EQ(AxException(11010, "").ErrorText(), "Description: Unspecified error   ");
    EXPECT_EQ(AxException(12345, "x").Description(), "Unspecified error");
    EXPECT_EQ(AxException(0, "").Description(), "No error.");
}

TEST(AxException, ErrorMessageCarriesCodeAndBase64Report) {
    EXPECT_EQ(ErrorMessageForPage(11007, "AxExtension: x"),
              "{\"type\":\"error\",\"number\":11007,\"content\":\"" + AxBase64Encode("AxExtension: x") + "\"}");
}

TEST(AxBase64, DecodesUpToTheFirstCharacterOutsideTheAlphabet) {
    const struct {
        const char* text;
        const char* bytes;
    } cases[] = {
        {"YWJj", "abc"}, {"YWI=", "ab"}, {"YQ==", "a"}, {"YWJjZA", "abcd"}, {"YWJjZGU", "abcde"},
        {"YWJjZ", "abc"}, {"YWJj\nZGVm", "abc"}, {"YW=Jj", "a"}, {"", ""},
    };
    for (const auto& c : cases)
        EXPECT_EQ(AxBase64Decode(c.text), c.bytes) << c.text;
    const std::string all(reinterpret_cast<const char*>(u8"\u00e9\u20ac\x01\xff"), 7);
    EXPECT_EQ(AxBase64Decode(AxBase64Encode(all)), all);
}

TEST(CheckDirective, TellsDirectivesAndRefusesMalformedMessages) {
    const struct {
        const char* text;
        int code; // 0: no failure, -1: a standard exception
        const char* message;
        bool directive;
        const char* content;
    } cases[] = {
        {"{\"type\":\"directive\",\"content\":\"close\"}", 0, "", true, "close"},
        {"{\"type\":\"directive\"}", 0, "", true, ""},
        {"/* page */ {\"type\":\"call\",\"content\":\"e30=\"}", 0, "", false, ""},
        {"not json", 11007, "unable to parse message from the page", false, ""},
        {"null", 11007, "CheckDirective: root == NULL.", false, ""},
        {"{}", 11007, "CheckDirective: root empty", false, ""},
        {"[]", 11007, "CheckDirective: root empty", false, ""},
        {"{\"id\":1}", 11007, "CheckDirective: type is empty", false, ""},
        {"", 11007, "unable to parse message from the page", false, ""},
        {"[1]", -1, "", false, ""},
        {"{\"type\":\"directive\",\"content\":{\"a\":1}}", -1, "", false, ""},
    };
    for (const auto& c : cases) {
        std::string content;
        try {
            const bool directive = CheckDirective(c.text, content);
            EXPECT_EQ(c.code, 0) << c.text;
            EXPECT_EQ(directive, c.directive) << c.text;
            EXPECT_EQ(content, c.content) << c.text;
        } catch (const AxException& e) {
            EXPECT_EQ(e.Code(), c.code) << c.text;
            EXPECT_EQ(e.Message(), c.message) << c.text;
        } catch (const std::exception&) {
            EXPECT_EQ(c.code, -1) << c.text;
        }
    }
}

TEST(CheckDirective, NestingIsBoundedWithoutRecursionDepthTrouble) {
    std::string deep = std::string(100000, '[') + std::string(100000, ']');
    std::string content;
    EXPECT_THROW(CheckDirective(deep, content), AxException);
}

TEST(ComposedMessages, AreCompactWithMembersInOrder) {
    EXPECT_EQ(ConnectExtensionAnswer(), "{\"type\":\"directive\",\"content\":\"connectExtension\"}");
    EXPECT_EQ(ExtensionVersionAnswer("1.2.0.0"),
              "{\"type\":\"directive\",\"content\":{\"extensionVersion\":\"1.2.0.0\"}}");
    EXPECT_EQ(ExtensionIdAnswer("QelPKIServiceActiveX"),
              "{\"type\":\"directive\",\"content\":{\"extensionID\":\"QelPKIServiceActiveX\"}}");
    EXPECT_EQ(CloseDirective(), "{\"type\":\"directive\",\"content\":\"close\"}");
}
