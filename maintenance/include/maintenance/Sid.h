// The security identifiers the program writes into access lists and owners,
// and how they stand for Linux users and groups:
//   S-1-5-32-544 (Builtin Administrators)  uid and gid 0
//   S-1-5-32-545 (Builtin Users)           the "other" class
//   S-1-22-1-<uid> / S-1-22-2-<gid>         one user / one group
#pragma once

#include <cstdint>
#include <string>
#include <sys/types.h>

namespace QelMaintenance {

class Sid {
public:
    enum class Kind { Invalid, Administrators, Users, User, Group };

    // An invalid SID.
    Sid() = default;
    static Sid Administrators() { return Sid(Kind::Administrators, 0); }
    static Sid Users() { return Sid(Kind::Users, 0); }
    // uid 0 and gid 0 are the Administrators.
    static Sid ForUser(uid_t uid);
    static Sid ForGroup(gid_t gid);
    // One of the forms above; invalid otherwise.
    static Sid Parse(const std::wstring& text);

    bool IsValid() const { return m_kind != Kind::Invalid; }
    Kind GetKind() const { return m_kind; }
    // The uid or gid of a User or Group.
    uint32_t GetId() const { return m_id; }
    // Its string form; empty when invalid.
    std::wstring ToString() const;

    bool operator==(const Sid& other) const { return m_kind == other.m_kind && m_id == other.m_id; }
    bool operator!=(const Sid& other) const { return !(*this == other); }

private:
    Sid(Kind kind, uint32_t id) : m_kind(kind), m_id(id) {}

    Kind m_kind = Kind::Invalid;
    uint32_t m_id = 0;
};

// Sid::Parse that raises 100 ("ConvertStringSidToSid failed") for a text it
// does not know.
Sid SidFromString(const std::wstring& text);

} // namespace QelMaintenance
