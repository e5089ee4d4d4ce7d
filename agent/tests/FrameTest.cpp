#include "agent/HostException.h"
#include "agent/JsonMessage.h"
#include "agent/NativeFrame.h"

#include <gtest/gtest.h>

#include <cstring>

using namespace QelREVOduroruVodu;

namespace {

std::string Frame(const std::string& text, uint32_t announced)
{
    std::string out(4, '\0');
    for (int i = 0; i < 4; ++i)
        out[i] = static_cast<char>(announced >> (8 * i) & 0xFF);
    return out + text;
}

std::string Frame(const std::string& text)
{
    return Frame(text, static_cast<uint32_t>(text.size()));
}

} // namespace

TEST(Frame, ReadsFramesInTurn)
{
    const std::string stream = Frame("{\"a\":1}") + Frame("{}");
    MemorySource source(stream.data(), stream.size());
    EXPECT_EQ(ReadFrame(source, 100), "{\"a\":1}");
    EXPECT_EQ(ReadFrame(source, 100), "{}");
}

TEST(Frame, BadFramesAre10004)
{
    const struct {
        std::string stream;
        const char* detail; // empty: any detail
    } cases[] = {
        {"", "Messages of zero or negative length is not supported."},
        {Frame(""), "Messages of zero or negative length is not supported."},
        {Frame(" {}"), "Invalid message format, messages must start with '{'"},
        {Frame("{}", 101), ""},                 // announced over the bound
        {Frame("{}", 0xFFFFFFFF), ""},          // "negative", far over the bound
        {Frame("{\"a\":", 50), ""},             // cut short
        {std::string("\x05\x00", 2), ""},       // length itself cut short
    };
    for (const auto& c : cases) {
        MemorySource source(c.stream.data(), c.stream.size());
        try {
            ReadFrame(source, 100);
            ADD_FAILURE() << "no error for a stream of " << c.stream.size() << " bytes";
        } catch (const HostException& e) {
            EXPECT_EQ(e.GetCode(), 10004);
            if (*c.detail) {
                EXPECT_EQ(e.GetDetail(), c.detail);
            }
        }
    }
}

TEST(Frame, LogTextOmitsContent)
{
    EXPECT_EQ(FrameForLog("{\"id\":7,\"type\":\"response\",\"content\":\"c2VjcmV0\"}"),
              "{\"id\":7,\"type\":\"response\"}");
}

TEST(PreParse, ReadsTheEnvelope)
{
    JsonMessage m = PreParse("{\"content\":\"abc\",\"number\":2,\"length\":3,\"id\":17,\"type\":\"confirm\"}");
    EXPECT_EQ(m.id, "17");
    EXPECT_EQ(m.type, "confirm");
    EXPECT_EQ(m.number, 2);
    EXPECT_EQ(m.length, 3);
    EXPECT_EQ(m.content, "abc");

    m = PreParse("{\"content\":{\"extensionID\":\"x\"}}");
    EXPECT_EQ(m.type, "call"); // absent type is a call
    EXPECT_EQ(m.id, "");
    EXPECT_EQ(m.content, "{\"extensionID\":\"x\"}");
    EXPECT_EQ(ReadExtensionIdDirective(m.content), "x");
    EXPECT_EQ(ReadExtensionIdDirective("{}"), "");
}

TEST(PreParse, RefusesWhatIsNoMessage)
{
    for (const std::string& text : std::vector<std::string>{"{x", "[1]", "Close", "{\"a\":" + std::string(1000, '[')}) {
        try {
            PreParse(text);
            ADD_FAILURE() << text;
        } catch (const HostException& e) {
            EXPECT_EQ(e.GetCode(), 10012);
            EXPECT_EQ(e.GetDetail(), "PreParse: unable to preparse document from string");
        }
    }
    EXPECT_THROW(PreParse("{\"number\":\"1\"}"), std::exception);
}

TEST(PreParse, CallIdsAreDecimalIntegers)
{
    for (const char* id : {"7", "-3", "12345678901234567890"})
        EXPECT_TRUE(IsDecimalId(id)) << id;
    for (const char* id : {"", "-", "7.5", "1e3", "a", "7,\"x\":1", "123456789012345678901"})
        EXPECT_FALSE(IsDecimalId(id)) << id;
}
