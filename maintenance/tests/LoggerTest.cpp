#include "maintenance/IMException.h"
#include "maintenance/Logger.h"
#include "TempTree.h"

#include <common/LogFileWriter.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <regex>
#include <sstream>

using namespace QelMaintenance;

namespace {

// Logging over the shared file writer into a scratch ProgramData.
class MaintenanceLog : public ::testing::Test {
protected:
    void SetUp() override
    {
        setenv("QEL_PROGRAMDATA", tree.Path().c_str(), 1);
        SetUpLogging(nullptr);
    }
    void TearDown() override
    {
        SetUpLogging(nullptr);
        unsetenv("QEL_PROGRAMDATA");
    }
    std::string WorkerLog() const { return tree.Read("Qel Maintenance2/QelMaintenance2-worker.log"); }

    TempTree tree;
};

TEST_F(MaintenanceLog, PathPerModeInProgramData)
{
    EXPECT_EQ(GetLogFilePath(L"loader"), tree.Path() + "/Qel Maintenance2/QelMaintenance2-loader.log");
    EXPECT_EQ(GetLogFilePath(L""), tree.Path() + "/Qel Maintenance2/QelMaintenance2-.log");
}

TEST_F(MaintenanceLog, FolderThatCannotBeMadeFailsWith134)
{
    tree.Write("Qel Maintenance2", "a file in the way");
    try {
        GetLogFilePath(L"worker");
        FAIL() << "no exception";
    } catch (const qelstd::QelException& e) {
        EXPECT_EQ(e.GetErrorNumber(), 134);
    }
}

TEST_F(MaintenanceLog, LinesFollowTheWriterFormatOnTheirChannels)
{
    Logger early(L"Early");
    StartLogging(L"worker");
    Logger directory(L"Directory");
    Logger absolute(L".Abc");
    Logger silentDot(L".");
    directory.Error(L"Create: CreateDirectoryW failed. (path: %ls, dirname: %ls, lastError: %d)", L"/a/", L"b", 2);
    directory.Warning(L"%hs", "warned");
    directory.Info(L"%u", 7u);
    directory.Debug(L"debug %d", -1);
    directory.Error(L"%ls", std::wstring(1024, L'x').c_str());
    directory.Info(L"%ls", std::wstring(1023, L'y').c_str());
    directory.Info(L"%ls", L"");
    directory.WriteError(L"fixed %d");
    absolute.WriteInfo(L"absolute");
    GlobalLogger().Info(L"global");
    early.WriteError(L"never");
    silentDot.WriteError(L"never");

    const std::string log = WorkerLog();
    std::istringstream lines(log);
    const std::regex format(R"(\d{4}-\d{2}-\d{2} \d{2}:\d{2}:\d{2},\d{3} \[\d+-\d+\] (FATAL|ERROR|WARN |INFO |DEBUG) [A-Za-z.]+ - .*\r)");
    std::string line;
    int count = 0;
    while (std::getline(lines, line)) {
        EXPECT_TRUE(std::regex_match(line, format)) << line;
        ++count;
    }
    EXPECT_EQ(count, 10);
    EXPECT_NE(log.find("ERROR QelMaintenance.Directory - Create: CreateDirectoryW failed. (path: /a/, dirname: b, "
                       "lastError: 2)\r\n"),
              std::string::npos);
    EXPECT_NE(log.find("WARN  QelMaintenance.Directory - warned\r\n"), std::string::npos);
    EXPECT_NE(log.find("INFO  QelMaintenance.Directory - 7\r\n"), std::string::npos);
    EXPECT_NE(log.find("DEBUG QelMaintenance.Directory - debug -1\r\n"), std::string::npos);
    EXPECT_NE(log.find("ERROR QelMaintenance.Directory - Message too long.\r\n"), std::string::npos);
    EXPECT_NE(log.find("INFO  QelMaintenance.Directory - Message too long.\r\n"), std::string::npos);
    EXPECT_NE(log.find("INFO  QelMaintenance.Directory - " + std::string(1023, 'y') + "\r\n"), std::string::npos);
    EXPECT_NE(log.find("ERROR QelMaintenance.Directory - fixed %d\r\n"), std::string::npos);
    EXPECT_NE(log.find("INFO  Abc - absolute\r\n"), std::string::npos);
    EXPECT_NE(log.find("INFO  QelMaintenance - global\r\n"), std::string::npos);
    EXPECT_EQ(log.find("never"), std::string::npos);
}

TEST_F(MaintenanceLog, LoaderAndWorkerWriteTwoFiles)
{
    StartLogging(L"loader");
    Logger(L"Maintenance").WriteInfo(L"from loader");
    StartLogging(L"worker");
    Logger(L"Maintenance").WriteInfo(L"from worker");
    EXPECT_NE(tree.Read("Qel Maintenance2/QelMaintenance2-loader.log").find("from loader"), std::string::npos);
    EXPECT_EQ(WorkerLog().find("from loader"), std::string::npos);
    EXPECT_NE(WorkerLog().find("from worker"), std::string::npos);
}

} // namespace
