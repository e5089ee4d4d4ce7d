#include "platform/LoadedModules.h"

#include <dlfcn.h>
#include <link.h>

#include <regex>

#include "platform/LastError.h"

namespace qelwin {
namespace {

int AddModule(struct dl_phdr_info* info, size_t /*size*/, void* data)
{
    auto* paths = static_cast<std::vector<std::string>*>(data);
    if (info->dlpi_name != nullptr && info->dlpi_name[0] != '\0')
        paths->emplace_back(info->dlpi_name);
    return 0;
}

} // namespace

std::vector<std::string> LoadedModulePaths()
{
    std::vector<std::string> paths;
    dl_iterate_phdr(&AddModule, &paths);
    return paths;
}

std::string LoadedMinidriverPath()
{
    static const std::regex pattern("QelTarnelMinidriverd?(?:_64)?.so", std::regex::ECMAScript);
    for (const std::string& path : LoadedModulePaths())
        if (std::regex_search(path, pattern))
            return path;
    return std::string();
}

LibraryHandle ReferenceLoadedLibrary(const std::string& path)
{
    void* handle = path.empty() ? nullptr : dlopen(path.c_str(), RTLD_NOW | RTLD_NOLOAD);
    if (handle == nullptr)
        SetLastError(kErrorModuleNotFound);
    return handle;
}

} // namespace qelwin
