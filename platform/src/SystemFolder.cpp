/*
 * Gives the folder set in QEL_SYSTEMFOLDER, or /usr/lib when that is unset or empty, and nothing
 * when it is not an existing folder.
 */
#include "platform/SystemFolder.h"

#include <cstdlib>
#include <sys/stat.h>

namespace qelwin {

std::optional<std::string> SystemFolder()
{
    const char* configured = std::getenv("QEL_SYSTEMFOLDER");
    std::string folder = configured && *configured ? configured : "/usr/lib";
    // The size check keeps "/" itself whole.
    while (folder.size() > 1 && folder.back() == '/')
        folder.pop_back();
    struct stat info {};
    if (::stat(folder.c_str(), &info) != 0 || !S_ISDIR(info.st_mode))
        return std::nullopt;
    return folder;
}

} // namespace qelwin
