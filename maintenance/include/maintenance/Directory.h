// A folder named by its parent path (ending with "/") and its name, with the
// lists of its files, subfolders and symbolic links found by the last scan.
#pragma once

#include "maintenance/File.h"
#include "maintenance/Logger.h"
#include "maintenance/Permissions.h"
#include "maintenance/Sid.h"

#include <string>
#include <vector>

namespace QelMaintenance {

// The known folder ProgramData.
extern const wchar_t kFolderIdProgramData[];

class Directory {
public:
    Directory();
    Directory(const std::wstring& parentPath, const std::wstring& name);
    Directory(const Directory& other);
    Directory& operator=(const Directory& other);

    void Clear();
    // One trailing "/" is removed; the parent path is the text up to and
    // including the last "/", the name the rest.
    void SetFromPath(const std::wstring& path);
    // The folder of a known-folder identifier; 138 when it is unknown.
    void SetSpecialFolder(const std::wstring& folderId);
    const std::wstring& GetParentPath() const { return m_parentPath; }
    const std::wstring& GetName() const { return m_name; }
    std::wstring GetFullPath() const { return m_parentPath + m_name + L"/"; }

    // Every operation raises 100 when the name is not set.
    bool Exists() const;
    void SetPermissions(const Permissions& dacl) const;
    Permissions GetPermissions() const;
    // Creates the last level; an existing folder is fine. 134 on failure.
    void Create(const std::wstring& parentPath, const std::wstring& name);
    void Create();
    // The folder with everything in it, links not followed: removed for
    // good, or moved into the user's trash. 133 on failure.
    void Delete(bool permanent) const;

    // Lists the entries, "." and ".." never; a symbolic link goes to the
    // link list whatever it points to. 135 on failure.
    void ScanDir();
    const std::vector<File>& GetFiles();
    const std::vector<Directory>& GetSubdirs();
    const std::vector<File>& GetLinks();

    // Copies the tree below this folder into the existing target: files
    // first, then each subfolder (created in the target) and its tree.
    // With `expected`, every source item must carry that access list; with
    // `ownerCheck`, it must be owned by the Administrators (153). `apply`
    // and `owner` are set on every copy. Symbolic links are skipped and
    // logged. A failure inside stops the copy with 136; what was copied
    // stays. 100 when the target does not exist.
    void CopyContentTo(Directory& target, const Permissions* apply, const Permissions* expected, const Sid* owner,
                       bool ownerCheck);

private:
    void RequireName(const wchar_t* operation) const;
    void CopyTree(Directory& target, const Permissions* apply, const Permissions* expected, const Sid* owner,
                  bool ownerCheck);

    std::wstring m_parentPath;
    std::wstring m_name;
    std::vector<File> m_files;
    std::vector<Directory> m_subdirs;
    std::vector<File> m_links;
    bool m_scanned = false;
    Logger m_log;
};

} // namespace QelMaintenance
