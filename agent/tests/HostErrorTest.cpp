#include "agent/AgentText.h"
#include "agent/HostException.h"

#include <gtest/gtest.h>

using namespace QelREVOduroruVodu;

TEST(HostError, TableTexts)
{
    const struct {
        int code;
        const char* text;
    } cases[] = {
        {0, "No error."},
        {10001, "Memory not allocated. Out of Memory."},
        {10012, "Error when parsing JSON"},
        {10030, "Error when verifying the calling extension ID."},
        {10060, "nable to load app config file."},
        {10072, "Error when checking security"},
        {10073, "Unspecified error"},
        {-1, "Unspecified error"},
        {10000, "Unspecified error"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(GetHostErrorText(c.code), c.text) << c.code;
}

TEST(HostError, TextForTheCallerJoinsDescriptionAndDetail)
{
    EXPECT_EQ(HostException(10003).GetMessageText(), "Description: Unknown error.   ");
    EXPECT_EQ(HostException(10014, "unexpected confirm message").GetMessageText(),
              "Description: Unexpected confirm message.   Message: unexpected confirm message");
    EXPECT_EQ(DecodeBase64(HostException(10072, "x").GetMessageBase64()),
              "Description: Error when checking security   Message: x");
}

TEST(HostError, CopyOutlivesTheOriginal)
{
    std::unique_ptr<HostException> first(new HostException(10005, "detail"));
    const HostException copy(*first);
    first.reset();
    EXPECT_EQ(copy.GetCode(), 10005);
    EXPECT_EQ(copy.GetDescription(), "Unknown message type occured.");
    EXPECT_EQ(copy.GetDetail(), "detail");
}

TEST(Base64, EncodeAndDecode)
{
    const struct {
        std::string bytes;
        std::string text;
    } cases[] = {
        {"", ""}, {"f", "Zg=="}, {"fo", "Zm8="}, {"foo", "Zm9v"}, {"foob", "Zm9vYg=="},
        {std::string("\xff\xfe\x00", 3), "//4A"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(EncodeBase64(c.bytes), c.text);
        EXPECT_EQ(DecodeBase64(c.text), c.bytes) << c.text;
    }
}

TEST(Base64, DecodeStopsAtPaddingOrAForeignCharacter)
{
    const struct {
        const char* text;
        const char* bytes;
    } cases[] = {
        {"Zm9v!Zm9v", "foo"},  // stops at "!"
        {"Zm9vYg", "foob"},    // two characters left: one byte
        {"Zm9vY", "foo"},      // one character left: nothing
        {"Zm8=Zm9v", "fo"},    // nothing after "="
        {"Zm 9v", "f"},        // a blank is foreign too
    };
    for (const auto& c : cases)
        EXPECT_EQ(DecodeBase64(c.text), c.bytes) << c.text;
}
