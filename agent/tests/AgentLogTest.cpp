#include "AgentTestFolders.h"

#include "agent/AgentLog.h"

#include <common/LogFileWriter.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <regex>
#include <sstream>

using namespace QelREVOduroruVodu;

namespace {

class AgentLogTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        std::filesystem::create_directories(folders.ProgramData() + "/Qel REVOduroruVodu");
        path = AgentLogFilePath();
        QelCrypt2Lib::SetLogFile(path);
        AgentLogDomain().SetLogCallbacks(&QelCrypt2Lib::LogFileCallbacks());
        AgentLogDomain().SetLogRootName(L"QelREVOduroruVodu");
    }
    void TearDown() override
    {
        AgentLogDomain().SetLogCallbacks(nullptr);
        AgentLogDomain().SetLogRootName(nullptr);
    }
    std::vector<std::string> Lines() const
    {
        std::ifstream in(path, std::ios::binary);
        std::vector<std::string> lines;
        std::string line;
        while (std::getline(in, line))
            lines.push_back(line);
        return lines;
    }

    AgentTestFolders folders;
    std::string path;
};

} // namespace

TEST_F(AgentLogTest, LinesNameTheChannelUnderTheRoot)
{
    LogChannel(L"Receiver").InfoF(L"ProcessCall(): sending messages in queue. Length of queue: %d", 2);
    LogChannel(L".QelREVOduroruVodu").Debug(L"main");
    const std::vector<std::string> lines = Lines();
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_TRUE(std::regex_match(lines[0], std::regex(R"(\d{4}-\d\d-\d\d \d\d:\d\d:\d\d,\d{3} \[\d+-\d+\] INFO  )"
                                                      R"(QelREVOduroruVodu\.Receiver - ProcessCall\(\): sending )"
                                                      R"(messages in queue\. Length of queue: 2\r)")))
        << lines[0];
    EXPECT_NE(lines[1].find("] DEBUG QelREVOduroruVodu - main\r"), std::string::npos) << lines[1];
}

TEST_F(AgentLogTest, LongFormattedTextsAreCut)
{
    const std::wstring text(2000, L'x');
    const LogChannel channel(L"Receiver");
    channel.InfoF(L"%ls", text.c_str());
    channel.DebugF(L"%ls", text.c_str());
    channel.WarnF(L"%ls", std::wstring(1023, L'y').c_str()); // fits: kept whole
    const std::vector<std::string> lines = Lines();
    ASSERT_EQ(lines.size(), 3u);
    EXPECT_NE(lines[0].find(" - " + std::string(999, 'x') + "...(message too long)\r"), std::string::npos);
    EXPECT_NE(lines[1].find(" - " + std::string(1000, 'x') + "\r"), std::string::npos);
    EXPECT_NE(lines[2].find(" - " + std::string(1023, 'y') + "\r"), std::string::npos);
}

TEST_F(AgentLogTest, SilentBeforeLoggingStarts)
{
    AgentLogDomain().SetLogCallbacks(nullptr);
    LogChannel(L"Receiver").Info(L"nothing");
    EXPECT_FALSE(std::filesystem::exists(path));
}
