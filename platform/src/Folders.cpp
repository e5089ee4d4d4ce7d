#include "platform/Folders.h"

#include <cstdlib>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

namespace qelwin {
namespace {

// Settings from the environment are not taken by a program that runs with
// rights its caller does not have (set-user-ID and the like).
std::string Env(const char* name)
{
    const char* value = secure_getenv(name);
    return value ? std::string(value) : std::string();
}

std::string WithoutTrailingSlash(std::string path)
{
    while (path.size() > 1 && path.back() == '/')
        path.pop_back();
    return path;
}

} // namespace

std::string UserHomeFolder()
{
    std::string home = Env("HOME");
    if (!home.empty())
        return WithoutTrailingSlash(home);
    if (const passwd* pw = getpwuid(getuid()); pw && pw->pw_dir)
        return WithoutTrailingSlash(pw->pw_dir);
    return "/tmp";
}

std::string ForeignHomeFolder()
{
    const std::string home = UserHomeFolder();
    struct stat info {};
    if (stat(home.c_str(), &info) != 0 || (info.st_uid == geteuid() && (info.st_mode & S_IWOTH) == 0))
        return std::string();
    return home;
}

std::string ProgramDataFolder()
{
    std::string folder = Env("QEL_PROGRAMDATA");
    return folder.empty() ? std::string("/var/lib") : WithoutTrailingSlash(folder);
}

std::string ProductDataFolder(const std::string& product)
{
    return ProgramDataFolder() + "/" + product;
}

namespace {

// The environment's folder `name`, else `fallback` below the home. With a
// home not the process' own only one below it is taken: there alone the
// process' files are reached through no link of its owner's.
std::string XdgFolder(const char* name, const char* fallback)
{
    const std::string folder = WithoutTrailingSlash(Env(name));
    const std::string foreign = folder.empty() ? std::string() : ForeignHomeFolder();
    const bool outside = !foreign.empty() && !(folder.size() > foreign.size() + 1 &&
                                               folder.compare(0, foreign.size(), foreign) == 0 &&
                                               folder[foreign.size()] == '/');
    return folder.empty() || outside ? UserHomeFolder() + fallback : folder;
}

} // namespace

std::string UserDataFolder()
{
    return XdgFolder("XDG_DATA_HOME", "/.local/share");
}

std::string UserConfigFolder()
{
    return XdgFolder("XDG_CONFIG_HOME", "/.config");
}

} // namespace qelwin
