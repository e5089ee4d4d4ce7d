// The access list the program writes on its backups and checks before a
// rollback, kept as an ordered list of entries (SID, access mask, type,
// inheritance) and stored on files and folders as owner, mode bits and a
// POSIX ACL:
//   Administrators  named user 0 and named group 0 entries
//   Users           the "other" entry
//   user / group N  named user / group entries
//   owner entry and owning-group entry: no access ("---")
//   mask 0x1F01FF "rwx"; otherwise the sum of read 0x120089, write
//   0x100116 and execute 0x1000A0 ("r-x" is 0x1200A9)
//   object and container inheritance: the same list as a folder's default
//   ACL; the list written replaces whatever was there (a protected DACL).
// Read back, the entries come in the ACL's own order: a non-empty owner
// entry, named users, a non-empty owning-group entry, named groups (a
// group 0 entry equal to the user 0 entry is the same Administrators
// entry), then a non-empty "other" entry as Users; named and group entries
// count with the ACL mask applied.
#pragma once

#include "maintenance/Logger.h"
#include "maintenance/Sid.h"

#include <platform/ServiceControl.h>

#include <cstdint>
#include <string>
#include <vector>

namespace QelMaintenance {

constexpr uint32_t kAllFileAccess = 0x1F01FF;
constexpr uint32_t kReadAndExecute = 0x1200A9;
constexpr uint32_t kServiceAllAccess = 0xF01FF;
constexpr uint32_t kServiceUserAccess = 0x20034; // read control, start, stop, query status
constexpr uint32_t kKeyAllAccess = 0xF003F;
constexpr uint32_t kKeyRead = 0x20019;
constexpr uint8_t kObjectInherit = 0x1;
constexpr uint8_t kContainerInherit = 0x2;

struct AccessEntry {
    Sid sid;
    uint32_t mask = 0;
    bool allowed = true;
    uint8_t inheritance = 0;
};

class Permissions {
public:
    // An empty list (no access for anyone once saved).
    Permissions();
    Permissions(const Permissions& other);
    Permissions& operator=(const Permissions& other);

    // Appends an allowed entry, inherited by files and folders below. False
    // (last error 87) when the SID is invalid, already has an entry, or the
    // mask is neither a file mask with an "rwx" form nor one of the service
    // and key masks above (which only services and keys can carry).
    bool AddAllowedAce(const Sid& sid, uint32_t mask);
    const std::vector<AccessEntry>& GetEntries() const { return m_entries; }

    // Same SIDs, masks and types in the same order; inheritance is not
    // compared. Logs the first difference.
    bool EqualPermissions(const Permissions& other) const;

    // Replaces the ACL (and a folder's default ACL) of the file or folder;
    // a symbolic link is not followed and fails. 128 on failure.
    void SavePermissionsToFile(const std::wstring& path) const;
    // Replaces the entries with those of the file or folder; 127 on failure.
    void LoadPermissionsFromFile(const std::wstring& path);

    // Writes the list to an open service; 128 on failure.
    void SavePermissionsToService(qelwin::SC_HANDLE service) const;
    // Replaces the entries with the service's list; 127 on failure.
    void LoadPermissionsFromService(qelwin::SC_HANDLE service);
    // What an object is created with: the stand-in's registry keeps no
    // security, so these are kept only to be handed to the creating call.
    struct SecurityAttributes {
        uint32_t length = 12;
        bool inheritHandle = false;
        std::vector<AccessEntry> dacl;
    };
    SecurityAttributes MakeSecurityAttributes() const;

    // Administrators: owner uid 0 and group 0; a user: the owner; a group:
    // the owning group. Users cannot own. 155 on failure.
    static void SetFileOwner(const Sid& owner, const std::wstring& path);
    // The owner's SID (uid 0: Administrators); 154 on failure.
    static Sid GetFileOwner(const std::wstring& path);

private:
    std::vector<AccessEntry> m_entries;
    Logger m_log;
};

} // namespace QelMaintenance
