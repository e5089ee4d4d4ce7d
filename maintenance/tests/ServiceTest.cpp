// The program's service through the service control manager's helper:
// install, start with parameters, access for other users, removal.
#include "maintenance/IMException.h"
#include "maintenance/Service.h"
#include "ServiceManagerFixture.h"

#include <platform/LastError.h>
#include <platform/ServiceControl.h>

#include <gtest/gtest.h>

#include <csignal>
#include <fstream>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

using namespace QelMaintenance;

namespace {

TEST_F(MaintenanceService, InstallStartAccessAndRemoval)
{
    Service notOpened;
    EXPECT_EQ(ErrorNumberOf([&] { notOpened.Start({}); }), 105);
    EXPECT_EQ(ErrorNumberOf([&] { notOpened.UnInstall(); }), 105);
    EXPECT_EQ(ErrorNumberOf([&] { notOpened.GetPermissions(); }), 105);
    EXPECT_EQ(ErrorNumberOf([&] { notOpened.Open(L"QelTestService", false); }), 107);
    EXPECT_EQ(ErrorNumberOf([&] { notOpened.Install(L"QelTestService", L"/nonexistent/program", L""); }), 103);

    Service service;
    const std::wstring program = qelwin::Utf8ToWideLossy(kTestService);
    service.Install(L"QelTestService", program, L"-mode service");
    std::string commandLine;
    ASSERT_TRUE(qelwin::QueryServiceCommandLine(service.GetHandle(), commandLine));
    EXPECT_EQ(commandLine, "\"" + std::string(kTestService) + "\" -mode service");
    Service twice;
    EXPECT_EQ(ErrorNumberOf([&] { twice.Install(L"QelTestService", program, L""); }), 104);

    tree.Write("service-hold", "");
    service.Start({L"-op", L"update", L"-lang", L"2"});
    EXPECT_EQ(Words(), "QelTestService\n-op\nupdate\n-lang\n2\n");
    EXPECT_EQ(ErrorNumberOf([&] { service.Start({}); }), 106); // still running
    EXPECT_NE(Log().find("Start: Service start failed. (lastError: 1056)"), std::string::npos);
    ::unlink((tree.Path() + "/service-hold").c_str());
    for (int i = 0; i < 250 && ErrorNumberOf([&] { service.Start({}); }) != 0; ++i)
        ::usleep(20000);
    EXPECT_EQ(Words(), "QelTestService\n");

    // Only root may start it, until the Users get start rights.
    EXPECT_EQ(StartAs(65534, service.GetHandle()), 5u);
    Permissions dacl = service.GetPermissions();
    ASSERT_TRUE(dacl.AddAllowedAce(Sid::Users(), kServiceUserAccess));
    dacl.SavePermissionsToService(service.GetHandle());
    EXPECT_EQ(service.GetPermissions().GetEntries().size(), 2u);
    // The start before may still be ending (1056, seen as its low byte).
    uint32_t started = StartAs(65534, service.GetHandle());
    for (int i = 0; i < 250 && started == (1056u & 0xFF); ++i) {
        ::usleep(20000);
        started = StartAs(65534, service.GetHandle());
    }
    EXPECT_EQ(started, 0u);
    EXPECT_EQ(Words(), "QelTestService\n");

    Service opened;
    opened.Open(L"QelTestService", true);
    opened.UnInstall();
    EXPECT_FALSE(opened.IsOpened());
    struct stat info {};
    EXPECT_NE(::stat((tree.Path() + "/qel-services/QelTestService.json").c_str(), &info), 0);
    EXPECT_EQ(ErrorNumberOf([&] { opened.Open(L"QelTestService", false); }), 107);
    EXPECT_NE(Log().find("INFO  QelMaintenance.Service - Install: Service successfully installed. (serviceName: "
                         "QelTestService"),
              std::string::npos);
}

TEST(MaintenanceServiceDispatcher, AProcessTheHelperDidNotStartFailsAtOnce)
{
    FILE* out = ::popen((std::string("'") + kTestService + "'").c_str(), "r");
    ASSERT_NE(out, nullptr);
    char line[32] = {};
    ASSERT_NE(std::fgets(line, sizeof line, out), nullptr);
    EXPECT_EQ(std::string(line), "1063\n");
    EXPECT_EQ(WEXITSTATUS(::pclose(out)), 1);
}

} // namespace
