#include "AgentTestFolders.h"

#include "agent/FrameLogText.h"
#include "agent/HostException.h"
#include "agent/JsonMessage.h"
#include "agent/NativeFrame.h"

#include <common/LogFileWriter.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sys/resource.h>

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
    const struct {
        std::string frame;
        std::string logged;
    } cases[] = {
        {R"({"id":7,"type":"response","content":"c2VjcmV0"})", R"({"id":7,"type":"response"})"},
        {R"({"content":"c2VjcmV0","id":7})", R"({"id":7})"},
        {R"({"content":"x"})", "{}"},
        {R"({ "id" : 7 , "content" : "x" })", R"({ "id" : 7 })"},
        {R"({"type":"directive","content":{"extensionID":"x","a":[1,{"b":"}]"}]},"n":2})",
         R"({"type":"directive","n":2})"},
        {R"({"content":123,"id":2})", R"({"id":2})"},
        {R"({"content":true})", "{}"},
        {R"({"content":"a\"b,\"id\":9","id":3})", R"({"id":3})"},
        {R"({"id":1,"\u0063ont\u0065nt":"x"})", R"({"id":1})"},
        {R"({"content":"x","content":"y","id":4})", R"({"id":4})"},
        // Only the outermost object's member, and only as a name.
        {R"({"a":{"content":1},"id":"content"})", R"({"a":{"content":1},"id":"content"})"},
        {R"({"content":"cut short)", "{"},
        {"not json", "not json"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(FrameForLog(c.frame), c.logged) << c.frame;
}

TEST(Frame, LogTextStopsAtWhatALineCanShow)
{
    const std::string deep = "{\"a\":" + std::string(200000, '[') + std::string(200000, ']') + "}";
    EXPECT_TRUE(FrameForLog(deep) == deep.substr(0, kLineTextBytes));
    const std::string longId = "{\"content\":\"x\",\"id\":\"" + std::string(100000, 'y') + "\"}";
    EXPECT_TRUE(FrameForLog(longId) == ("{" + longId.substr(15)).substr(0, kLineTextBytes));
}

namespace {

// Logging as the host starts it, into a fresh ProgramData.
class FrameLogTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        std::filesystem::create_directories(m_folders.ProgramData() + "/Qel REVOduroruVodu");
        m_logging.reset(new QelSignerNativeHost());
    }
    void TearDown() override
    {
        m_logging.reset();
        ReleaseMainChannel();
        QelCrypt2Lib::SetLogFileTrim(0);
        AgentLogDomain().SetLogCallbacks(nullptr);
        AgentLogDomain().SetLogRootName(nullptr);
    }
    std::string Log() const
    {
        std::ifstream in(AgentLogFilePath(), std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }

    AgentTestFolders m_folders;
    std::unique_ptr<QelSignerNativeHost> m_logging;
};

// The agent logs every frame: its log is cut back while it runs as well.
TEST_F(FrameLogTest, TheLogStaysShortWhileTheHostRuns)
{
    const LogChannel channel(L"Receiver");
    const std::wstring text(1000, L'r');
    size_t largest = 0;
    for (int i = 0; i < 150; ++i) {
        channel.InfoF(L"%ls %d", text.c_str(), i);
        largest = std::max<size_t>(largest, std::filesystem::file_size(AgentLogFilePath()));
    }
    EXPECT_LE(largest, 100000u);
    const std::string log = Log();
    EXPECT_GE(log.size(), 50000u);
    EXPECT_NE(log.find(std::string(1000, 'r') + " 149\r\n"), std::string::npos);
}

// AddressSanitizer keeps freed blocks resident for a while, so that the
// peak counts every allocation rather than the live ones.
#if defined(__SANITIZE_ADDRESS__)
constexpr bool kPeakCountsFreedMemory = true;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
constexpr bool kPeakCountsFreedMemory = true;
#else
constexpr bool kPeakCountsFreedMemory = false;
#endif
#else
constexpr bool kPeakCountsFreedMemory = false;
#endif

// The most memory the process has held so far, in bytes.
size_t PeakMemory()
{
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return static_cast<size_t>(usage.ru_maxrss) * 1024;
}

} // namespace

TEST_F(FrameLogTest, DeepFrameIsLoggedThenRefusedWithoutRecursion)
{
    const std::string deep = "{\"a\":" + std::string(200000, '[') + std::string(200000, ']') + "}";
    const std::string stream = Frame(deep);
    MemorySource source(stream.data(), stream.size());
    const std::string text = ReadFrame(source, kDefaultMaxFrameLength);
    EXPECT_NE(Log().find("ReadStdinMessage(): message '{\"a\":[[[[[[[["), std::string::npos);
    try {
        PreParse(text);
        FAIL();
    } catch (const HostException& e) {
        EXPECT_EQ(e.GetCode(), 10012);
    }
}

// A frame near the default bound costs its log line no more than the line
// shows, written or not: the process holds little beyond the frame itself.
TEST_F(FrameLogTest, LargeFrameCostsItsLineOnlyWhatTheLineShows)
{
    const size_t padding = 60u << 20;
    std::string stream;
    stream.reserve(4 + padding + 32);
    stream = Frame(std::string(), static_cast<uint32_t>(padding + 32));
    stream += "{\"type\":\"ping\",\"pad\":\"";
    stream.append(padding, 'x');
    stream += "\",\"content\":\"c2VjcmV0\"}";
    stream.resize(4 + padding + 32, ' ');
    for (const bool written : {false, true}) {
        AgentLogDomain().SetLogCallbacks(nullptr);
        ReleaseMainChannel(); // silent
        if (written)
            m_logging.reset(new QelSignerNativeHost());
        const size_t before = PeakMemory();
        MemorySource source(stream.data(), stream.size());
        const std::string text = ReadFrame(source, kDefaultMaxFrameLength);
        EXPECT_EQ(text.size(), padding + 32);
        if (!kPeakCountsFreedMemory) {
            EXPECT_LT(PeakMemory() - before, text.size() + (text.size() >> 1)) << "written: " << written;
        }
    }
    const std::string line = "ReadStdinMessage(): message '{\"type\":\"ping\",\"pad\":\"";
    const std::string shown = line + std::string(999 - line.size(), 'x') + "...(message too long)";
    EXPECT_NE(Log().find(" - " + shown + "\r\n"), std::string::npos);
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
    for (const char* id : {"7", "-3", "0", "10", "-10", "12345678901234567890"})
        EXPECT_TRUE(IsDecimalId(id)) << id;
    for (const char* id : {"", "-", "7.5", "1e3", "a", "7,\"x\":1", "123456789012345678901", "007", "00", "-0",
                           "-07", "+7", " 7"})
        EXPECT_FALSE(IsDecimalId(id)) << id;
}
