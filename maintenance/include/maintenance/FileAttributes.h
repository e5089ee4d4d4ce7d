// What a backup keeps of a file beside its bytes: owner, group, mode bits
// and access list. The backup copy itself carries the backup's own access
// list and owner, so these are written to a record file and put back on
// the restored file.
#pragma once

#include <string>
#include <sys/types.h>

namespace QelMaintenance {

class FileAttributes {
public:
    // The attributes of a regular file or a folder (links are not
    // followed); 127 when they cannot be read.
    static FileAttributes Read(const std::string& path);
    // Reads a record written by Save; 100 when it is missing or damaged.
    static FileAttributes Load(const std::string& recordPath);
    // Writes the record (a new file renamed into place); 128 on failure.
    void Save(const std::string& recordPath) const;
    // Sets owner, group, mode and access list on the file or folder; 128
    // on failure.
    void Apply(const std::string& path) const;

    uid_t GetOwner() const { return m_owner; }
    gid_t GetGroup() const { return m_group; }
    mode_t GetMode() const { return m_mode; }
    const std::string& GetAcl() const { return m_acl; }

private:
    uid_t m_owner = 0;
    gid_t m_group = 0;
    mode_t m_mode = 0;
    std::string m_acl; // short text form
};

} // namespace QelMaintenance
