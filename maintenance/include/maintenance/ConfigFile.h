// The signed upgrade manifest ("qel_upgrade.xml.oxb", a QELSIG1 file whose
// payload is the "QEL_UPGRADE" document): which package files may be
// copied, which setup programs and post-upgrade programs may run, and
// which program files are removed before the copy.
#pragma once

#include "maintenance/Action.h"
#include "maintenance/FileEntry.h"
#include "maintenance/Logger.h"
#include "maintenance/SignedFile.h"

#include <memory>
#include <string>
#include <vector>

namespace QelMaintenance {

class ConfigFile {
public:
    ConfigFile();
    ConfigFile(const ConfigFile&) = delete;
    ConfigFile& operator=(const ConfigFile&) = delete;

    // True when the file's signature verifies and its payload parses. A
    // malformed hash raises 100; an empty payload raises qelstd's 100.
    bool LoadOXBFile(const std::wstring& path);
    // The same for an open file, read from its start.
    bool LoadOXBDescriptor(int fd);
    // Parses a manifest document. A manifest is loaded once: a second load
    // is refused (false) and leaves the lists as they are.
    bool LoadBuffer(const std::vector<uint8_t>& bytes);
    bool IsLoaded() const { return m_loaded; }

    std::wstring GetSetupFolder() const { return m_setupFolder; }
    std::wstring GetRunAfterUpgrade() const { return m_runAfterUpgrade; }
    std::vector<FileEntry> GetSetupFiles() const { return m_setupFiles; }
    // The names of the upgrade files, in document order: the files of a
    // package that may be staged.
    std::vector<std::wstring> GetUpgradeFileNames() const;
    std::vector<FileEntry> GetPostUpgradeActions() const { return m_postUpgradeActions; }

    // Names compare in upper case, hashes as their texts; a manifest that
    // is not loaded matches nothing. Null when no setup file matches.
    const FileEntry* FindSetupFile(const std::wstring& name, const Sha1Hash& hash) const;
    bool IsUpgradeFile(const std::wstring& name, const Sha1Hash& hash) const;
    bool CheckPostUpgradeAction(const std::wstring& name, const Sha1Hash& hash) const;

    // The "DeleteFile" actions, in the manifest's order.
    std::vector<std::unique_ptr<Action>> preUpgradeActions;

private:
    bool LoadSigned(SignedFile& file, uint32_t loaded);
    static bool Matches(const FileEntry& entry, const std::wstring& upperName, const Sha1Hash& hash);

    std::wstring m_version;
    std::wstring m_setupFolder;
    std::vector<FileEntry> m_setupFiles;
    std::vector<FileEntry> m_upgradeFiles;
    std::wstring m_runAfterUpgrade;
    std::vector<FileEntry> m_postUpgradeActions;
    bool m_loaded = false;
    bool m_loadTried = false;
    Logger m_log;
};

} // namespace QelMaintenance
