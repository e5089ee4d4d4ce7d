// The program as its callers start it: modes, options, exit codes and log
// lines, and the elevated worker it starts for install and uninstall.
#include "MaintenanceFiles.h"

#include <platform/Registry.h>

#include <gtest/gtest.h>

#include <fstream>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

const char kProgram[] = QEL_MAINTENANCE_PROGRAM;

class MaintenanceProgram : public MaintenanceFiles {
protected:
    // The program's exit status with `args` as its words (run through
    // /usr/bin/env so that each stays one word), and its log of `mode`.
    int Run(const std::vector<std::string>& args, const std::string& prefix = std::string())
    {
        std::string command = prefix + "'" + kProgram + "'";
        for (const std::string& arg : args)
            command += " '" + arg + "'";
        const int status = std::system((command + " >/dev/null 2>&1").c_str());
        return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }
    std::string ModeLog(const std::string& mode) const
    {
        return tree.Read("Qel Maintenance2/QelMaintenance2-" + mode + ".log");
    }
};

TEST_F(MaintenanceProgram, ModesAndCommandLineChecks)
{
    const struct {
        std::vector<std::string> args;
        int status;
        const char* mode;
        const char* logged;
    } cases[] = {
        {{"-mode", "Loader", "-op", "update"}, 255, "Loader", "ERROR QelMaintenance - Argument -mode value error (mode: Loader)."},
        {{"-mode", "notifier", "-op", "update"}, 0, "notifier", "INFO  QelMaintenance - wWinMain exit (returnCode: 0)"},
        {{"-mode", "notifier"}, 255, "notifier", "ParseArguments: Argument -op is not set."},
        {{"-mode", "notifier", "-op", "other"}, 255, "notifier", "ParseArguments: Argument -op contains unknown value (op: other)."},
        {{"-mode", "notifier", "-op", "update", "-lang", "x"}, 255, "notifier", "IMException occured. (exCode: 102, exText: )"},
        {{"-mode", "notifier", "-op", "msiupdate", "-msi", "/tmp/a b.msi"}, 255, "notifier",
         "WARN  QelMaintenance.Maintenance - ParseArguments: Argument -msimethod is not set."},
        {{"-mode", "notifier", "-op", "refreshQelPKIServiceRegistryKeys", "-usid", "nosid"}, 255, "notifier",
         "ParseArguments: Argument -usid value error (exCode: 100, exText: ConvertStringSidToSid failed)."},
        {{"-mode", "worker", "-op", "rollback", "-pp", "/opt/a", "-dp", "/var/b"}, 255, "worker",
         "ERROR QelMaintenance.Maintenance - ProcessWorkerMode: GUI pipe not set."},
        {{"-lang", "0"}, 255, "", "ParseArguments: Argument -op is not set."}, // no -mode: the loader
    };
    for (const auto& c : cases) {
        EXPECT_EQ(Run(c.args), c.status) << c.args[0] << " " << c.mode;
        EXPECT_NE(ModeLog(c.mode).find(c.logged), std::string::npos) << c.logged;
    }
    const std::string log = ModeLog("notifier");
    EXPECT_NE(log.find("INFO  QelMaintenance - wWinMain started. (args: -mode notifier -op update)"), std::string::npos);
    // The build report: four DEBUG lines.
    for (const char* line : {"DEBUG QelMaintenance.VersionLogger - Version info ...",
                             "DEBUG QelMaintenance.VersionLogger - Build date: ",
                             "DEBUG QelMaintenance.VersionLogger - Build time: ",
                             "DEBUG QelMaintenance.VersionLogger - Version: 2.0.1032.0"})
        EXPECT_NE(log.find(line), std::string::npos) << line;
}

// An unprivileged loader starts the worker through the configured elevation
// command, with the options as separate words.
TEST_F(MaintenanceProgram, LoaderStartsTheElevatedWorker)
{
    if (::geteuid() != 0)
        GTEST_SKIP() << "the elevation command is read from a machine file written by root";
    ASSERT_EQ(::chmod(tree.Path().c_str(), 0755), 0);
    ::mkdir((tree.Path() + "/Qel Maintenance2").c_str(), 0777);
    ::chmod((tree.Path() + "/Qel Maintenance2").c_str(), 0777);
    ::mkdir((tree.Path() + "/out").c_str(), 0777);
    ::chmod((tree.Path() + "/out").c_str(), 0777);
    const std::string recorder = tree.Write("record.sh", "#!/bin/sh\nfor a in \"$@\"; do printf '%s\\n' \"$a\"; done > " +
                                                             tree.Path() + "/out/words\n");
    ASSERT_EQ(::chmod(recorder.c_str(), 0755), 0);
    {
        using namespace qelwin;
        HKEY key = nullptr;
        ASSERT_EQ(RegCreateKeyExA(HKEY_LOCAL_MACHINE, "software\\Qel\\Qel Maintenance2", 0, nullptr, 0,
                                  KEY_ALL_ACCESS, nullptr, &key, nullptr),
                  ERROR_SUCCESS);
        ASSERT_EQ(RegSetValueExA(key, "ElevationCommand", 0, REG_SZ, reinterpret_cast<const BYTE*>(recorder.c_str()),
                                 static_cast<DWORD>(recorder.size() + 1)),
                  ERROR_SUCCESS);
        RegCloseKey(key);
    }
    EXPECT_EQ(Run({"-op", "install", "-lang", "2", "-pp", "/opt/Qel Tarnel"},
                  "QEL_PROGRAMDATA='" + tree.Path() + "' setpriv --reuid=65534 --regid=65534 --clear-groups "),
              0);
    std::string words;
    for (int i = 0; i < 200 && words.empty(); ++i) {
        ::usleep(20000);
        std::ifstream in(tree.Path() + "/out/words");
        words.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }
    const std::string expectedStart = std::string(kProgram) + "\n-lang\n2\n-lpid\n";
    EXPECT_EQ(words.compare(0, expectedStart.size(), expectedStart), 0) << words;
    EXPECT_NE(words.find("\n-mode\nworker\n-op\ninstall\n-pp\n/opt/Qel Tarnel\n"), std::string::npos) << words;
}

} // namespace
