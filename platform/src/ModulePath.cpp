/*
 * Finds the file of the loaded module that holds an address through dladdr, and its directory by
 * cutting the path at the last slash.
 */
#include "platform/ModulePath.h"

#include <dlfcn.h>
#include <climits>
#include <cstdlib>

namespace qelwin {

std::string ModulePathOf(const void* address)
{
    Dl_info info{};
    if (dladdr(address, &info) == 0 || info.dli_fname == nullptr || info.dli_fname[0] == '\0')
        return {};
    char resolved[PATH_MAX];
    if (realpath(info.dli_fname, resolved) != nullptr)
        return resolved;
    return info.dli_fname;
}

std::string ModuleDirectoryOf(const void* address)
{
    std::string path = ModulePathOf(address);
    auto slash = path.find_last_of('/');
    if (slash == std::string::npos)
        return {};
    // "/usr/lib/a.so" gives "/usr/lib", but "/a.so" gives "/", not an empty string.
    return slash == 0 ? std::string("/") : path.substr(0, slash);
}

} // namespace qelwin
