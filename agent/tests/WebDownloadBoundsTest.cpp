// The agent's downloads: a time bound of 0 or less in the machine key means
// the default, and the address a log line shows carries no password.
#include "agent/AgentLog.h"
#include "agent/AgentText.h"
#include "agent/LibraryFiles.h"

#include "AgentMachineSettings.h"
#include "AgentTestFolders.h"

#include <common/LogFileWriter.h>
#include <qelhttp/HttpException.h>
#include <tsa/PeerProcess.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <unistd.h>

using namespace QelREVOduroruVodu;

namespace {

class DownloadBounds : public ::testing::Test {
protected:
    void SetUp() override
    {
        peer = std::make_unique<QelTesting::PeerProcess>(
            std::vector<std::string>{"python3", QEL_AGENT_TEST_DIR "/package_peer.py"}, folders.ProgramData());
    }
    std::wstring Url(const std::string& path, const std::string& credentials = std::string()) const
    {
        return Utf8ToWide(("http://" + credentials + "127.0.0.1:" + std::to_string(peer->Port()) + path).c_str());
    }

    AgentTestFolders folders;
    std::unique_ptr<QelTesting::PeerProcess> peer;
};

TEST_F(DownloadBounds, TimeBoundsOfZeroOrLessAreTheDefaults)
{
    if (geteuid() != 0)
        GTEST_SKIP() << "the bounds are read only from a machine file root owns";
    const struct {
        uint32_t value;
        int32_t seconds;
    } cases[] = {{0, 0}, {0xFFFFFFFFu, 0}, {0x80000000u, 0}, {7, 7}};
    for (const auto& c : cases) {
        AgentTesting::SetMachineDword("DownloadTimeout", c.value);
        AgentTesting::SetMachineDword("DownloadStallTimeout", c.value);
        const DownloadLimits limits = DownloadLimits::FromSettings();
        EXPECT_EQ(limits.timeoutSeconds, c.seconds ? c.seconds : 1800) << c.value;
        EXPECT_EQ(limits.stallSeconds, c.seconds ? c.seconds : 30) << c.value;
    }
}

TEST_F(DownloadBounds, LoggedAddressCarriesNoPassword)
{
    std::filesystem::create_directories(folders.ProgramData() + "/Qel REVOduroruVodu");
    const std::string path = AgentLogFilePath();
    QelCrypt2Lib::SetLogFile(path);
    AgentLogDomain().SetLogCallbacks(&QelCrypt2Lib::LogFileCallbacks());
    AgentLogDomain().SetLogRootName(L"QelREVOduroruVodu");
    std::ofstream(folders.ProgramData() + "/file.bin") << "content";
    std::vector<unsigned char> body;
    DownloadToBuffer(Url("/file.bin", "user:pa55word@"), body);
    AgentLogDomain().SetLogCallbacks(nullptr);
    AgentLogDomain().SetLogRootName(nullptr);
    EXPECT_EQ(std::string(body.begin(), body.end()), "content");
    std::ifstream in(path, std::ios::binary);
    const std::string log((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    EXPECT_NE(log.find("/file.bin"), std::string::npos) << log;
    EXPECT_EQ(log.find("pa55word"), std::string::npos) << log;
}

} // namespace
