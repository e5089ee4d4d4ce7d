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

std::string UserDataFolder()
{
    std::string folder = Env("XDG_DATA_HOME");
    return folder.empty() ? UserHomeFolder() + "/.local/share" : WithoutTrailingSlash(folder);
}

std::string UserConfigFolder()
{
    std::string folder = Env("XDG_CONFIG_HOME");
    return folder.empty() ? UserHomeFolder() + "/.config" : WithoutTrailingSlash(folder);
}

} // namespace qelwin
