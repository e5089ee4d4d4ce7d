#include "agent/LibraryFiles.h"
#include "agent/AgentLog.h"
#include "agent/AgentText.h"

#include <platform/Folders.h>

#include <cerrno>
#include <sys/stat.h>

namespace QelREVOduroruVodu {

namespace {

// Adds read, write and search for the owner; takes nothing away.
void MakeWritable(const std::string& path)
{
    struct stat info {};
    if (::stat(path.c_str(), &info) == 0)
        ::chmod(path.c_str(), (info.st_mode & 07777) | S_IRWXU);
}

} // namespace

int GetUserDataRootPath(std::wstring& path, const wchar_t* suffix)
{
    const std::string folder = qelwin::ProgramDataFolder();
    if (folder.empty() || folder[0] != '/')
        return 10036;
    path = Utf8ToWide(folder.c_str());
    if (path.empty())
        return 10036;
    if (suffix)
        path += suffix;
    return 0;
}

int CreateDirectoryTree(const std::wstring& root, const std::wstring& relative)
{
    for (size_t p = relative.find_first_of(L"/\\", 1); p != std::wstring::npos;
         p = relative.find_first_of(L"/\\", p + 1)) {
        std::wstring directory = root + relative.substr(0, p);
        for (wchar_t& c : directory)
            if (c == L'\\')
                c = L'/';
        MainChannel().DebugF(L"CreateDirectoryTree: CreateDirectoryLast: '%ls'", directory.c_str());
        const std::string path = WideToUtf8(directory);
        if (::mkdir(path.c_str(), 0755) != 0 && errno != EEXIST) {
            MainChannel().ErrorF(L"CreateDirectoryLast: mkdir result: %i when creating dir: %ls", errno,
                                 directory.c_str());
            MakeWritable(path);
            return 10033;
        }
        MakeWritable(path);
    }
    return 0;
}

} // namespace QelREVOduroruVodu
