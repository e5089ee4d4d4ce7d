// The program's service through the service control manager's helper:
// install, start with parameters, access for other users, removal.
#include "maintenance/IMException.h"
#include "maintenance/Service.h"
#include "ServiceManagerFixture.h"

#include <platform/LastError.h>
#include <platform/Registry.h>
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

// The program's own installation, as the worker runs it: settings path,
// the service with the Users' start right and the agent's Run value; then
// their removal.
TEST_F(MaintenanceService, InstallAndUninstallTheProgram)
{
    const std::string program = QEL_MAINTENANCE_PROGRAM;
    const auto run = [&](const char* operation) {
        return Shell("'" + program + "' -mode worker -op " + operation +
                     " -setupQelPKIServiceRegistry >/dev/null 2>&1; echo $?");
    };
    // A REG_SZ value of the machine's hive, or what is missing.
    const auto machineValue = [](const char* subkey, const char* name) {
        using namespace qelwin;
        HKEY key = nullptr;
        if (RegOpenKeyExA(HKEY_LOCAL_MACHINE, subkey, 0, KEY_READ, &key) != ERROR_SUCCESS)
            return std::string("no key");
        char text[4096] = {};
        DWORD size = sizeof text;
        const bool found =
            RegQueryValueExA(key, name, nullptr, nullptr, reinterpret_cast<BYTE*>(text), &size) == ERROR_SUCCESS;
        RegCloseKey(key);
        return found ? std::string(text) : std::string("no value");
    };
    const char kRun[] = "software\\microsoft\\windows\\currentversion\\run";
    const char kRunValue[] = "Qel Maintenance Service2 - Qel PKIService Registry";
    const char kSettings[] = "software\\Qel\\Qel Maintenance2\\product";
    ASSERT_EQ(run("install"), "0\n");
    EXPECT_EQ(machineValue(kSettings, "path"), program);
    Service service;
    service.Open(L"Qel Maintenance Service2", true);
    std::string commandLine;
    ASSERT_TRUE(qelwin::QueryServiceCommandLine(service.GetHandle(), commandLine));
    EXPECT_EQ(commandLine, "\"" + program + "\" -mode service");
    bool usersMayStart = false;
    const Permissions dacl = service.GetPermissions();
    for (const AccessEntry& entry : dacl.GetEntries())
        usersMayStart = usersMayStart || (entry.sid == Sid::Users() && entry.mask == kServiceUserAccess);
    EXPECT_TRUE(usersMayStart);
    EXPECT_EQ(machineValue(kRun, kRunValue), "\"" + program + "\" -mode loader -op refreshQelPKIServiceRegistryKeys");
    // A second install finds the service there.
    EXPECT_EQ(run("install"), "255\n");
    EXPECT_NE(Log().find("ProcessWorkerMode: Install failed. (exCode: 104"), std::string::npos);

    ASSERT_EQ(run("uninstall"), "0\n");
    EXPECT_EQ(machineValue(kSettings, "path"), "no key");
    Service removed;
    EXPECT_EQ(ErrorNumberOf([&] { removed.Open(L"Qel Maintenance Service2", false); }), 107);
    EXPECT_EQ(machineValue(kRun, kRunValue), "no value");
}

// The machine goes down: the helper tells the services still running.
TEST_F(MaintenanceService, TheHelpersEndSendsTheShutdownControl)
{
    Service service;
    service.Install(L"QelTestService", qelwin::Utf8ToWideLossy(kTestService), L"");
    tree.Write("service-hold", "");
    service.Start({});
    EXPECT_EQ(Words(), "QelTestService\n");
    StopServiceManager(helper);
    helper = 0;
    std::string control;
    for (int i = 0; i < 250 && control.empty(); ++i) {
        ::usleep(20000);
        control = tree.Read("service-control");
    }
    EXPECT_EQ(control, "5\n");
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
