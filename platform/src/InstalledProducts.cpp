#include "platform/InstalledProducts.h"

#include <cerrno>
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <vector>

#include "platform/Registry.h"

extern char** environ;

namespace qelwin {
namespace {

constexpr const char kDpkgQuery[] = "/usr/bin/dpkg-query";

struct PackageInfo {
    std::string version;
    std::string summary;
};

// Debian's package-name rule; anything else never reaches dpkg-query.
bool IsPackageName(const std::string& name)
{
    if (name.size() < 2 || name.size() > 128)
        return false;
    if (!((name[0] >= 'a' && name[0] <= 'z') || (name[0] >= '0' && name[0] <= '9')))
        return false;
    for (char c : name) {
        bool allowed = (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '+' || c == '-' || c == '.';
        if (!allowed)
            return false;
    }
    return true;
}

// Standard output of a program started without a shell; false when it
// cannot be started or does not exit with 0.
bool ProgramOutput(std::vector<std::string> args, std::string& output)
{
    int pipeFds[2];
    if (pipe2(pipeFds, O_CLOEXEC) != 0)
        return false;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, pipeFds[1], 1);
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    std::vector<char*> argv;
    for (std::string& arg : args)
        argv.push_back(arg.data());
    argv.push_back(nullptr);
    pid_t pid = -1;
    int rc = posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    close(pipeFds[1]);
    output.clear();
    if (rc == 0) {
        char buffer[4096];
        ssize_t got;
        while ((got = read(pipeFds[0], buffer, sizeof(buffer))) != 0) {
            if (got > 0 && output.size() < (1u << 20))
                output.append(buffer, static_cast<size_t>(got));
            else if (got < 0 && errno != EINTR)
                break;
        }
    }
    close(pipeFds[0]);
    if (rc != 0)
        return false;
    int status = 0;
    while (waitpid(pid, &status, 0) < 0) {
        if (errno != EINTR)
            return false;
    }
    return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

// The installed package's version and summary.
bool QueryPackage(const std::string& package, PackageInfo& info)
{
    if (!IsPackageName(package))
        return false;
    std::string output;
    if (!ProgramOutput({kDpkgQuery, "-W", "-f=${Status}\\t${Version}\\t${binary:Summary}\\n", "--", package}, output))
        return false;
    // One line per architecture; the first installed one counts.
    size_t start = 0;
    while (start < output.size()) {
        size_t end = output.find('\n', start);
        std::string line = output.substr(start, end == std::string::npos ? std::string::npos : end - start);
        start = end == std::string::npos ? output.size() : end + 1;
        size_t tab1 = line.find('\t');
        size_t tab2 = tab1 == std::string::npos ? tab1 : line.find('\t', tab1 + 1);
        if (tab2 == std::string::npos)
            continue;
        std::string status = line.substr(0, tab1);
        if (status.size() < 10 || status.compare(status.size() - 10, 10, " installed") != 0)
            continue;
        info.version = line.substr(tab1 + 1, tab2 - tab1 - 1);
        info.summary = line.substr(tab2 + 1);
        return !info.version.empty();
    }
    return false;
}

// A REG_SZ value of at most maxSize bytes below HKEY_LOCAL_MACHINE; empty
// when missing or of another type.
std::string MachineString(const std::string& subKey, const std::string& name, DWORD maxSize)
{
    HKEY key = nullptr;
    if (name.empty() || RegOpenKeyExA(HKEY_LOCAL_MACHINE, subKey.c_str(), 0, KEY_QUERY_VALUE, &key) != ERROR_SUCCESS)
        return std::string();
    std::string value;
    DWORD type = 0, size = 0;
    if (RegQueryValueExA(key, name.c_str(), nullptr, &type, nullptr, &size) == ERROR_SUCCESS && type == REG_SZ &&
        size > 0 && size <= maxSize) {
        std::vector<char> text(size + 1, '\0');
        if (RegQueryValueExA(key, name.c_str(), nullptr, nullptr, reinterpret_cast<BYTE*>(text.data()), &size) ==
            ERROR_SUCCESS)
            value = text.data();
    }
    RegCloseKey(key);
    return value;
}

std::string PackageOfUpgradeCode(const std::string& upgradeCode)
{
    return MachineString("SOFTWARE\\Qel\\UpgradeCodes", upgradeCode, 256);
}

} // namespace

LONG MsiEnumRelatedProducts(const std::string& upgradeCode, DWORD, DWORD index, std::string& productCode)
{
    productCode.clear();
    std::string package = PackageOfUpgradeCode(upgradeCode);
    PackageInfo info;
    if (index != 0 || package.empty() || !QueryPackage(package, info))
        return ERROR_NO_MORE_ITEMS;
    productCode = package;
    return ERROR_SUCCESS;
}

LONG MsiGetProductInfo(const std::string& productCode, const std::string& property, std::string& value)
{
    value.clear();
    PackageInfo info;
    if (!QueryPackage(productCode, info))
        return ERROR_UNKNOWN_PRODUCT;
    if (property == "InstalledProductName")
        value = info.summary;
    else if (property == "VersionString")
        value = info.version;
    else if (property == "InstallLocation")
        value = MachineString("SOFTWARE\\Qel\\Products\\" + productCode, property, 4096);
    else
        return ERROR_UNKNOWN_PROPERTY;
    return ERROR_SUCCESS;
}

} // namespace qelwin
