// The browser agent's registration for one user, as the worker runs it for
// the user of -usid: the machine's native-messaging keys and their manifests
// copied into that user's hive and home, the user's own.
#include "MaintenanceFiles.h"

#include <platform/Registry.h>

#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

constexpr uid_t kUser = 64999;
const char kChromeKey[] = "Software\\Google\\Chrome\\NativeMessagingHosts\\cz.qel.qelpkiservice.host";
const char kFirefoxKey[] = "Software\\Mozilla\\NativeMessagingHosts\\cz.qel.qelpkiservice.host";
const char kChromeManifest[] = "/.config/chromium/NativeMessagingHosts/cz.qel.qelpkiservice.host.json";
const char kFirefoxManifest[] = "/.mozilla/native-messaging-hosts/cz.qel.qelpkiservice.host.json";

class MaintenanceRefresh : public MaintenanceFiles {
protected:
    void SetUp() override
    {
        if (::geteuid() != 0)
            GTEST_SKIP() << "the refresh writes as another user";
        MaintenanceFiles::SetUp();
        ASSERT_EQ(::chmod(tree.Path().c_str(), 0755), 0);
        home = tree.Path() + "/home";
        ASSERT_EQ(::mkdir(home.c_str(), 0700), 0);
        ASSERT_EQ(::chown(home.c_str(), kUser, kUser), 0);
        std::ifstream system("/etc/passwd");
        const std::string users((std::istreambuf_iterator<char>(system)), std::istreambuf_iterator<char>());
        tree.Write("passwd", users + "qeltest:x:" + std::to_string(kUser) + ":" + std::to_string(kUser) +
                                 "::" + home + ":/bin/sh\n");
        chrome = tree.Write("machine/chrome.json",
                            "{\"name\": \"cz.qel.qelpkiservice.host\", \"path\": \"/opt/qel/host\", "
                            "\"allowed_origins\": [\"chrome-extension://abc/\"]}\n");
        firefox = tree.Write("machine/firefox.json",
                             "{\"name\": \"cz.qel.qelpkiservice.host\", \"path\": \"/opt/qel/host\", "
                             "\"allowed_extensions\": [\"agent@qel.cz\"]}\n");
        SetMachineDefault(kChromeKey, chrome);
        SetMachineDefault(kFirefoxKey, firefox);
        SetMachineValue("software\\Qel\\Qel Maintenance2", "TrustedSites", "*.first.test http;*.second.test;x\\y http");
    }
    void TearDown() override
    {
        if (::geteuid() == 0)
            MaintenanceFiles::TearDown();
    }
    static void SetMachineDefault(const char* subkey, const std::string& value)
    {
        SetMachineValue(subkey, "", value);
    }
    static void SetMachineValue(const char* subkey, const char* name, const std::string& value)
    {
        using namespace qelwin;
        HKEY key = nullptr;
        ASSERT_EQ(RegCreateKeyExA(HKEY_LOCAL_MACHINE, subkey, 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &key, nullptr),
                  ERROR_SUCCESS);
        ASSERT_EQ(RegSetValueExA(key, name, 0, REG_SZ, reinterpret_cast<const BYTE*>(value.c_str()),
                                 static_cast<DWORD>(value.size() + 1)),
                  ERROR_SUCCESS);
        RegCloseKey(key);
    }
    // The worker's refresh for the test user, who exists only in the
    // passwd file that its own mount namespace shows; its exit code (124
    // when it hangs).
    std::string Refresh()
    {
        return Shell("timeout 20 unshare -m sh -c 'mount --bind \"" + tree.Path() + "/passwd\" /etc/passwd && exec \"" +
                     QEL_MAINTENANCE_PROGRAM + "\" -mode worker -op refreshQelPKIServiceRegistryKeys -usid S-1-22-1-" +
                     std::to_string(kUser) + "' >/dev/null 2>&1; echo $?");
    }
    // The user's values, read as the user in the user's own hive: one line
    // "<key>|<value>|<data>" each, "missing" for what is not there.
    std::string UserValues(const std::vector<std::array<const char*, 2>>& wanted)
    {
        int out[2];
        if (::pipe(out) != 0)
            return "no pipe";
        const pid_t child = ::fork();
        if (child == 0) {
            ::close(out[0]);
            if (::setgid(kUser) != 0 || ::setuid(kUser) != 0)
                ::_exit(2);
            ::setenv("HOME", home.c_str(), 1);
            ::unsetenv("XDG_CONFIG_HOME");
            std::string text;
            for (const auto& [subkey, name] : wanted) {
                using namespace qelwin;
                HKEY key = nullptr;
                BYTE data[4096] = {};
                DWORD size = sizeof data;
                DWORD type = 0;
                text += std::string(subkey) + "|" + name + "|";
                if (RegOpenKeyExA(HKEY_CURRENT_USER, subkey, 0, KEY_READ, &key) != ERROR_SUCCESS) {
                    text += "missing\n";
                    continue;
                }
                if (RegQueryValueExA(key, name, nullptr, &type, data, &size) != ERROR_SUCCESS)
                    text += "missing";
                else if (type == REG_DWORD)
                    text += std::to_string(*reinterpret_cast<DWORD*>(data));
                else
                    text += reinterpret_cast<char*>(data);
                text += "\n";
                RegCloseKey(key);
            }
            const bool written = ::write(out[1], text.data(), text.size()) == static_cast<ssize_t>(text.size());
            ::_exit(written ? 0 : 1);
        }
        ::close(out[1]);
        std::string text;
        char buffer[4096];
        for (ssize_t n; (n = ::read(out[0], buffer, sizeof buffer)) > 0;)
            text.append(buffer, static_cast<size_t>(n));
        ::close(out[0]);
        int status = 0;
        ::waitpid(child, &status, 0);
        return text;
    }
    // Owner and the JSON's "name" as python3 reads the file back.
    std::string ManifestRead(const std::string& path)
    {
        struct stat info {};
        if (::lstat(path.c_str(), &info) != 0)
            return "missing";
        return std::to_string(info.st_uid) + ":" + std::to_string(info.st_gid) + " " +
               Shell("python3 -c 'import json,sys; print(json.load(open(sys.argv[1]))[\"name\"])' '" + path + "'");
    }

    std::string home, chrome, firefox;
};

TEST_F(MaintenanceRefresh, CopiesTheKeysAndManifestsIntoTheUsersHiveAndHome)
{
    // A second run replaces what the first wrote, with the machine's new path.
    ASSERT_EQ(Refresh(), "0\n") << Log();
    const std::string moved = tree.Write("machine/chrome2.json", tree.Read("machine/chrome.json"));
    SetMachineDefault(kChromeKey, moved);
    ASSERT_EQ(Refresh(), "0\n") << Log();
    EXPECT_NE(Log().find("ProcessWorkerMode: QelPKIServiceRegistryKeys refreshed."), std::string::npos);

    const std::string kDomains = "Software\\Microsoft\\Windows\\CurrentVersion\\Internet Settings\\ZoneMap\\Domains\\";
    const std::string kSite = kDomains + "*.first.test", kSecond = kDomains + "*.second.test";
    const char kZone[] = "Software\\Microsoft\\Windows\\CurrentVersion\\Internet Settings\\Zones\\2";
    EXPECT_EQ(UserValues({{kChromeKey, ""}, {kFirefoxKey, ""}, {kSite.c_str(), "http"}, {kSite.c_str(), "https"},
                          {kSecond.c_str(), "https"}, {kZone, "Flags"}}),
              std::string(kChromeKey) + "||" + moved + "\n" + kFirefoxKey + "||" + firefox + "\n" + kSite +
                  "|http|2\n" + kSite + "|https|2\n" + kSecond + "|https|2\n" + kZone + "|Flags|67\n");
    // Only the sites the machine setting names: no plain http for the
    // second, nothing for the entry that would name another key.
    const std::string other = kDomains + "x\\y";
    EXPECT_EQ(UserValues({{kSecond.c_str(), "http"}, {other.c_str(), "https"}}),
              kSecond + "|http|missing\n" + other + "|https|missing\n");

    const std::string owner = std::to_string(kUser) + ":" + std::to_string(kUser) + " ";
    EXPECT_EQ(ManifestRead(home + kChromeManifest), owner + "cz.qel.qelpkiservice.host\n");
    EXPECT_EQ(ManifestRead(home + kFirefoxManifest), owner + "cz.qel.qelpkiservice.host\n");
    EXPECT_EQ(tree.Read("home" + std::string(kChromeManifest)), tree.Read("machine/chrome.json"));
    EXPECT_EQ(tree.Read("home" + std::string(kFirefoxManifest)), tree.Read("machine/firefox.json"));
    for (const char* folder : {"/.config", "/.config/chromium", "/.mozilla/native-messaging-hosts"}) {
        struct stat info {};
        ASSERT_EQ(::stat((home + folder).c_str(), &info), 0) << folder;
        EXPECT_EQ(info.st_uid, kUser) << folder;
    }
}

TEST_F(MaintenanceRefresh, AMissingMachineFirefoxKeyWritesNothing)
{
    using namespace qelwin;
    ASSERT_EQ(RegDeleteKeyA(HKEY_LOCAL_MACHINE, kFirefoxKey), ERROR_SUCCESS);
    EXPECT_EQ(Refresh(), "255\n");
    EXPECT_NE(Log().find("ProcessWorkerMode: RefreshQelPKIServiceRegistryKeys failed. (exCode: 118"),
              std::string::npos)
        << Log();
    EXPECT_EQ(Shell("ls -A '" + home + "'"), "");
}

// A link the user placed where a manifest goes is not followed (the file it
// names stays as it was), a FIFO there is not waited on, and a machine
// manifest that is a FIFO is not read.
TEST_F(MaintenanceRefresh, ALinkOrFifoInPlaceOfAManifestIsRefused)
{
    const std::string victim = tree.Write("victim", "root's own\n");
    const std::string user = std::to_string(kUser) + ":" + std::to_string(kUser);
    Shell("mkdir -p '" + home + "/.mozilla/native-messaging-hosts' '" + home +
          "/.config/chromium/NativeMessagingHosts' && ln -s '" + victim + "' '" + home + kFirefoxManifest +
          "' && chown -R " + user + " '" + home + "' && chmod 666 '" + victim + "'");
    EXPECT_EQ(Refresh(), "255\n");
    EXPECT_NE(Log().find("RefreshQelPKIServiceRegistryKeys failed. (exCode: 131"), std::string::npos) << Log();
    EXPECT_EQ(tree.Read("victim"), "root's own\n");

    Shell("rm '" + home + kFirefoxManifest + "' && mkfifo '" + home + kFirefoxManifest + "' && chown -h " + user +
          " '" + home + kFirefoxManifest + "'");
    EXPECT_EQ(Refresh(), "255\n");

    Shell("rm '" + firefox + "' && mkfifo '" + firefox + "'");
    EXPECT_EQ(Refresh(), "255\n");
    EXPECT_NE(Log().find("Manifest not read. (path: " + firefox), std::string::npos) << Log();
}

} // namespace
