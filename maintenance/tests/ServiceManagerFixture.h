// A test's own service control manager: the root helper started on the
// test's ProgramData folder, stopped by its pid, and the words the test
// service records.
#pragma once

#include "MaintenanceFiles.h"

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

const char kHelper[] = QEL_SERVICE_MANAGER_PROGRAM;
const char kTestService[] = QEL_TEST_SERVICE_PROGRAM;

// Starts the helper on the ProgramData folder of the environment; its pid
// once it listens, 0 when it did not start.
inline pid_t StartServiceManager(const std::string& programData)
{
    pid_t helper = 0;
    char* argv[] = {const_cast<char*>(kHelper), nullptr};
    if (::posix_spawn(&helper, kHelper, nullptr, nullptr, argv, environ) != 0)
        return 0;
    struct stat info {};
    for (int i = 0; i < 250 && ::stat((programData + "/qel-services/scm.sock").c_str(), &info) != 0; ++i)
        ::usleep(20000);
    return ::stat((programData + "/qel-services/scm.sock").c_str(), &info) == 0 ? helper : 0;
}

inline void StopServiceManager(pid_t helper)
{
    if (helper > 0) {
        ::kill(helper, SIGTERM);
        int status = 0;
        ::waitpid(helper, &status, 0);
    }
}

// Records `folder` as an installed product's folder, which a user other
// than root may name to the service.
inline void SetInstallLocation(const std::string& folder)
{
    using namespace qelwin;
    HKEY key = nullptr;
    ASSERT_EQ(RegCreateKeyExA(HKEY_LOCAL_MACHINE, "SOFTWARE\\Qel\\Products\\qel-tarnel", 0, nullptr, 0, KEY_ALL_ACCESS,
                              nullptr, &key, nullptr),
              ERROR_SUCCESS);
    ASSERT_EQ(RegSetValueExA(key, "InstallLocation", 0, REG_SZ, reinterpret_cast<const BYTE*>(folder.c_str()),
                             static_cast<DWORD>(folder.size() + 1)),
              ERROR_SUCCESS);
    RegCloseKey(key);
}

class MaintenanceService : public MaintenanceFiles {
protected:
    void SetUp() override
    {
        if (::geteuid() != 0)
            GTEST_SKIP() << "the service control manager's helper runs as root";
        MaintenanceFiles::SetUp();
        ASSERT_EQ(::chmod(tree.Path().c_str(), 0755), 0);
        helper = StartServiceManager(tree.Path());
        ASSERT_GT(helper, 0) << "the helper did not start";
    }
    void TearDown() override
    {
        StopServiceManager(helper);
        if (::geteuid() == 0)
            MaintenanceFiles::TearDown();
    }
    std::string Words()
    {
        std::string words;
        for (int i = 0; i < 250 && words.empty(); ++i) {
            std::ifstream in(tree.Path() + "/service-words");
            words.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
            if (words.empty())
                ::usleep(20000);
        }
        ::unlink((tree.Path() + "/service-words").c_str());
        return words;
    }
    // Asks for the start of the open service as another user: the helper
    // checks who asks, whatever handle the caller holds.
    static uint32_t StartAs(uid_t uid, qelwin::SC_HANDLE service)
    {
        const pid_t child = ::fork();
        if (child == 0) {
            if (::setgid(uid) != 0 || ::setuid(uid) != 0)
                ::_exit(255);
            const bool started = qelwin::StartServiceW(service, 0, nullptr);
            ::_exit(started ? 0 : static_cast<int>(qelwin::GetLastError() & 0xFF));
        }
        int status = 0;
        ::waitpid(child, &status, 0);
        return WIFEXITED(status) ? static_cast<uint32_t>(WEXITSTATUS(status)) : 255u;
    }

    pid_t helper = 0;
};
