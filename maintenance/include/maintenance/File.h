// A file named by its parent path (ending with "/") and its name, with the
// program's file operations, log lines and error codes.
#pragma once

#include "maintenance/Logger.h"
#include "maintenance/Permissions.h"
#include "maintenance/Sha1Hash.h"
#include "maintenance/Version.h"

#include <cstdint>
#include <string>

namespace QelMaintenance {

class File {
public:
    File();
    File(const std::wstring& parentPath, const std::wstring& name);
    File(const File& other);
    File& operator=(const File& other);

    // Parent path up to and including the last "/", the name the rest.
    void SetFromPath(const std::wstring& path);
    const std::wstring& GetParentPath() const { return m_parentPath; }
    const std::wstring& GetName() const { return m_name; }
    std::wstring GetFullPath() const { return m_parentPath + m_name; }

    // Every operation raises 100 when the name is not set.
    bool Exists() const;
    Sha1Hash GetSha1Hash() const;
    // Major, minor, build, revision of the file version; 130 without one.
    Version GetVersion() const;
    void SetPermissions(const Permissions& dacl) const;
    Permissions GetPermissions() const;
    // 131 on failure.
    void Delete() const;
    // Copies the file's bytes and mode bits over whatever the target name
    // holds (a new file renamed into place, so a link there is replaced,
    // not followed). The source must be a regular file, never a link. An
    // empty target name keeps the source's name. 131 on failure.
    // A source larger than `limit` bytes is not copied (131).
    File CopyTo(const std::wstring& targetParentPath, const std::wstring& targetName,
                uint64_t limit = UINT64_MAX) const;
    File CopyTo(const std::wstring& targetPath) const;
    // The copy of a file the program installs: owned by the worker, with
    // the mode of the file it replaces, else 0755 or 0644 as the source is
    // executable or not, never writable by group or others. A source larger
    // than `limit` bytes is not copied (131).
    File InstallTo(const std::wstring& targetParentPath, const std::wstring& targetName,
                   uint64_t limit = UINT64_MAX) const;

private:
    File Copy(const std::wstring& targetParentPath, const std::wstring& targetName, bool install,
              uint64_t limit) const;
    void RequireName(const wchar_t* operation) const;

    std::wstring m_parentPath;
    std::wstring m_name;
    Logger m_log;
};

} // namespace QelMaintenance
