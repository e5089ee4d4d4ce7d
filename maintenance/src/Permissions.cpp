#include "maintenance/Permissions.h"
#include "maintenance/IMException.h"

#include <platform/LastError.h>
#include <platform/TextConv.h>
#include <platform/WinError.h>

#include <sys/acl.h>
#include <acl/libacl.h>

#include <cerrno>
#include <fcntl.h>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

namespace QelMaintenance {
namespace {

constexpr uint32_t kRead = 0x120089;
constexpr uint32_t kWrite = 0x100116;
constexpr uint32_t kExecute = 0x1000A0;
constexpr uint32_t kInvalidParameter = 87;

uint32_t MaskOf(unsigned rwx)
{
    if (rwx == 7)
        return kAllFileAccess;
    return ((rwx & 4) ? kRead : 0) | ((rwx & 2) ? kWrite : 0) | ((rwx & 1) ? kExecute : 0);
}

// The "rwx" bits of a mask; false when no bits give exactly that mask.
bool RwxOf(uint32_t mask, unsigned& rwx)
{
    for (unsigned bits = 0; bits < 8; ++bits) {
        if (MaskOf(bits) == mask) {
            rwx = bits;
            return true;
        }
    }
    return false;
}

int LastError()
{
    return static_cast<int>(qelwin::GetLastError());
}

// A descriptor of the file or folder itself, never of a link's target.
class OpenedObject {
public:
    explicit OpenedObject(const std::wstring& path)
        : m_fd(::open(qelwin::WideToUtf8Lossy(path).c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC))
    {
    }
    ~OpenedObject()
    {
        if (m_fd >= 0)
            ::close(m_fd);
    }
    OpenedObject(const OpenedObject&) = delete;
    OpenedObject& operator=(const OpenedObject&) = delete;

    int Fd() const { return m_fd; }
    // The name by which calls without a descriptor form reach it.
    std::string ProcPath() const { return "/proc/self/fd/" + std::to_string(m_fd); }

private:
    int m_fd;
};

bool AddEntry(acl_t* acl, acl_tag_t tag, const uint32_t* qualifier, unsigned rwx)
{
    acl_entry_t entry;
    acl_permset_t set;
    if (acl_create_entry(acl, &entry) != 0 || acl_set_tag_type(entry, tag) != 0)
        return false;
    if (qualifier != nullptr) {
        if (tag == ACL_USER) {
            uid_t uid = *qualifier;
            if (acl_set_qualifier(entry, &uid) != 0)
                return false;
        } else {
            gid_t gid = *qualifier;
            if (acl_set_qualifier(entry, &gid) != 0)
                return false;
        }
    }
    if (acl_get_permset(entry, &set) != 0 || acl_clear_perms(set) != 0)
        return false;
    if (((rwx & 4) && acl_add_perm(set, ACL_READ) != 0) || ((rwx & 2) && acl_add_perm(set, ACL_WRITE) != 0) ||
        ((rwx & 1) && acl_add_perm(set, ACL_EXECUTE) != 0))
        return false;
    return acl_set_permset(entry, set) == 0;
}

// The ACL that stands for the entries; null with errno on failure.
acl_t BuildAcl(const std::vector<AccessEntry>& entries)
{
    acl_t acl = acl_init(static_cast<int>(entries.size() * 2 + 4));
    if (acl == nullptr)
        return nullptr;
    unsigned other = 0;
    bool ok = AddEntry(&acl, ACL_USER_OBJ, nullptr, 0) && AddEntry(&acl, ACL_GROUP_OBJ, nullptr, 0);
    for (const auto& entry : entries) {
        unsigned rwx = 0;
        if (!ok || !entry.allowed || !RwxOf(entry.mask, rwx)) {
            ok = false;
            break;
        }
        const uint32_t id = entry.sid.GetId();
        const uint32_t root = 0;
        switch (entry.sid.GetKind()) {
        case Sid::Kind::Administrators:
            ok = AddEntry(&acl, ACL_USER, &root, rwx) && AddEntry(&acl, ACL_GROUP, &root, rwx);
            break;
        case Sid::Kind::Users: other = rwx; break;
        case Sid::Kind::User: ok = AddEntry(&acl, ACL_USER, &id, rwx); break;
        case Sid::Kind::Group: ok = AddEntry(&acl, ACL_GROUP, &id, rwx); break;
        default: ok = false;
        }
    }
    ok = ok && AddEntry(&acl, ACL_OTHER, nullptr, other) && acl_calc_mask(&acl) == 0 && acl_valid(acl) == 0;
    if (!ok) {
        acl_free(acl);
        errno = EINVAL;
        return nullptr;
    }
    return acl;
}

unsigned RwxOfEntry(acl_entry_t entry)
{
    acl_permset_t set;
    if (acl_get_permset(entry, &set) != 0)
        return 0;
    return (acl_get_perm(set, ACL_READ) == 1 ? 4u : 0u) | (acl_get_perm(set, ACL_WRITE) == 1 ? 2u : 0u) |
           (acl_get_perm(set, ACL_EXECUTE) == 1 ? 1u : 0u);
}

uint32_t QualifierOf(acl_entry_t entry)
{
    void* q = acl_get_qualifier(entry);
    if (q == nullptr)
        return 0xFFFFFFFFu;
    const uint32_t id = *static_cast<uint32_t*>(q);
    acl_free(q);
    return id;
}

} // namespace

Permissions::Permissions() : m_log(L"Permissions") {}

Permissions::Permissions(const Permissions& other) : m_entries(other.m_entries), m_log(L"Permissions") {}

Permissions& Permissions::operator=(const Permissions& other)
{
    m_entries = other.m_entries;
    return *this;
}

bool Permissions::AddAllowedAce(const Sid& sid, uint32_t mask)
{
    unsigned rwx = 0;
    bool known = false;
    for (const auto& entry : m_entries)
        known = known || entry.sid == sid;
    const bool objectMask = mask == kServiceAllAccess || mask == kServiceUserAccess || mask == kKeyAllAccess ||
                            mask == kKeyRead;
    if (!sid.IsValid() || known || (!RwxOf(mask, rwx) && !objectMask)) {
        qelwin::SetLastError(kInvalidParameter);
        return false;
    }
    m_entries.push_back(AccessEntry{sid, mask, true, kObjectInherit | kContainerInherit});
    return true;
}

bool Permissions::EqualPermissions(const Permissions& other) const
{
    if (m_entries.size() != other.m_entries.size()) {
        m_log.WriteError(L"EqualPermissions: AceCount differs");
        return false;
    }
    for (size_t i = 0; i < m_entries.size(); ++i) {
        const AccessEntry& a = m_entries[i];
        const AccessEntry& b = other.m_entries[i];
        const int index = static_cast<int>(i);
        if (!a.sid.IsValid() || !b.sid.IsValid() || a.sid != b.sid) {
            m_log.Error(L"EqualPermissions: SID differs. (index: %d, sidThis: %ls, sidOther: %ls)", index,
                        a.sid.ToString().c_str(), b.sid.ToString().c_str());
            return false;
        }
        if (a.mask != b.mask) {
            m_log.Error(L"EqualPermissions: Mask differs. (index: %d, maskThis: %d, maskOther: %d)", index,
                        static_cast<int>(a.mask), static_cast<int>(b.mask));
            return false;
        }
        if (a.allowed != b.allowed) {
            m_log.Error(L"EqualPermissions: Type differs. (index: %d, typeThis: %d, typeOther: %d)", index,
                        a.allowed ? 0 : 1, b.allowed ? 0 : 1);
            return false;
        }
    }
    return true;
}

void Permissions::SavePermissionsToFile(const std::wstring& path) const
{
    m_log.Info(L"SavePermissionsToFile: Saving permissions to file. (filename: %ls)", path.c_str());
    OpenedObject object(path);
    int ret = 0;
    struct stat info {};
    bool inherit = false;
    for (const auto& entry : m_entries)
        inherit = inherit || (entry.inheritance & (kObjectInherit | kContainerInherit)) != 0;
    if (object.Fd() < 0 || ::fstat(object.Fd(), &info) != 0) {
        ret = errno;
    } else {
        acl_t acl = BuildAcl(m_entries);
        if (acl == nullptr || acl_set_fd(object.Fd(), acl) != 0)
            ret = errno;
        else if (S_ISDIR(info.st_mode) && inherit && acl_set_file(object.ProcPath().c_str(), ACL_TYPE_DEFAULT, acl) != 0)
            ret = errno;
        else if (S_ISDIR(info.st_mode) && !inherit && acl_delete_def_file(object.ProcPath().c_str()) != 0)
            ret = errno;
        if (acl != nullptr)
            acl_free(acl);
    }
    if (ret != 0) {
        const int code = static_cast<int>(qelwin::SetLastErrorFromErrno(ret));
        m_log.Error(L"SavePermissionsToFile: SetNamedSecurityInfo failed. (ret: %d, lastError: %d)", code,
                    LastError());
        ThrowIMException(128);
    }
}

void Permissions::LoadPermissionsFromFile(const std::wstring& path)
{
    m_log.Info(L"LoadPermissionsFromFile: Loading permissions from file. (filename: %ls)", path.c_str());
    OpenedObject object(path);
    struct stat info {};
    acl_t acl = nullptr;
    if (object.Fd() < 0 || ::fstat(object.Fd(), &info) != 0 || (acl = acl_get_fd(object.Fd())) == nullptr) {
        const int code = static_cast<int>(qelwin::SetLastErrorFromErrno(errno));
        m_log.Error(L"LoadPermissionsFromFile: GetNamedSecurityInfo failed. (ret: %d, lastError: %d)", code,
                    LastError());
        ThrowIMException(127);
    }
    uint8_t inheritance = 0;
    if (S_ISDIR(info.st_mode)) {
        acl_t def = acl_get_file(object.ProcPath().c_str(), ACL_TYPE_DEFAULT);
        if (def != nullptr && acl_entries(def) > 0)
            inheritance = kObjectInherit | kContainerInherit;
        if (def != nullptr)
            acl_free(def);
    }

    unsigned userObj = 0, groupObj = 0, other = 0, mask = 7;
    std::vector<std::pair<uint32_t, unsigned>> users, groups;
    acl_entry_t entry;
    for (int which = ACL_FIRST_ENTRY; acl_get_entry(acl, which, &entry) == 1; which = ACL_NEXT_ENTRY) {
        acl_tag_t tag;
        if (acl_get_tag_type(entry, &tag) != 0)
            continue;
        const unsigned rwx = RwxOfEntry(entry);
        switch (tag) {
        case ACL_USER_OBJ: userObj = rwx; break;
        case ACL_GROUP_OBJ: groupObj = rwx; break;
        case ACL_OTHER: other = rwx; break;
        case ACL_MASK: mask = rwx; break;
        case ACL_USER: users.emplace_back(QualifierOf(entry), rwx); break;
        case ACL_GROUP: groups.emplace_back(QualifierOf(entry), rwx); break;
        default: break;
        }
    }
    acl_free(acl);

    std::vector<AccessEntry> entries;
    auto add = [&](const Sid& sid, unsigned rwx) {
        entries.push_back(AccessEntry{sid, MaskOf(rwx), true, inheritance});
    };
    if (userObj != 0)
        add(Sid::ForUser(info.st_uid), userObj);
    int rootUser = -1;
    for (const auto& user : users) {
        if (user.first == 0)
            rootUser = static_cast<int>(user.second & mask);
        add(Sid::ForUser(user.first), user.second & mask);
    }
    if ((groupObj & mask) != 0)
        add(Sid::ForGroup(info.st_gid), groupObj & mask);
    for (const auto& group : groups) {
        const unsigned rwx = group.second & mask;
        if (group.first == 0 && rootUser == static_cast<int>(rwx))
            continue; // the other half of the Administrators entry
        add(Sid::ForGroup(group.first), rwx);
    }
    if (other != 0)
        add(Sid::Users(), other);
    m_entries.swap(entries);
}

void Permissions::SetFileOwner(const Sid& owner, const std::wstring& path)
{
    GlobalLogger().Info(L"Permissions::SetFileOwner: Setting owner of file. (filename: %ls)", path.c_str());
    uid_t uid = static_cast<uid_t>(-1);
    gid_t gid = static_cast<gid_t>(-1);
    switch (owner.GetKind()) {
    case Sid::Kind::Administrators: uid = 0; gid = 0; break;
    case Sid::Kind::User: uid = owner.GetId(); break;
    case Sid::Kind::Group: gid = owner.GetId(); break;
    default: break;
    }
    int ret = 0;
    if (uid == static_cast<uid_t>(-1) && gid == static_cast<gid_t>(-1))
        ret = EINVAL;
    else if (::lchown(qelwin::WideToUtf8Lossy(path).c_str(), uid, gid) != 0)
        ret = errno;
    if (ret != 0) {
        const int code = static_cast<int>(qelwin::SetLastErrorFromErrno(ret));
        GlobalLogger().Error(L"Permissions::SetFileOwner: SetNamedSecurityInfo failed. (ret: %d, lastError: %d)", code,
                             LastError());
        ThrowIMException(155);
    }
}

Sid Permissions::GetFileOwner(const std::wstring& path)
{
    GlobalLogger().Info(L"Permissions::GetFileOwner: Loading owner from file. (filename: %ls)", path.c_str());
    struct stat info {};
    if (::lstat(qelwin::WideToUtf8Lossy(path).c_str(), &info) != 0) {
        const int code = static_cast<int>(qelwin::SetLastErrorFromErrno(errno));
        GlobalLogger().Error(L"Permissions::GetFileOwner: GetNamedSecurityInfo failed. (ret: %d, lastError: %d)", code,
                             LastError());
        ThrowIMException(154);
    }
    return Sid::ForUser(info.st_uid);
}

void Permissions::SavePermissionsToService(qelwin::SC_HANDLE service) const
{
    m_log.Info(L"SavePermissionsToService: Saving permissions to service.");
    std::vector<qelwin::ServiceAccessEntry> entries;
    for (const AccessEntry& entry : m_entries)
        entries.push_back({qelwin::WideToUtf8Lossy(entry.sid.ToString()), entry.mask, entry.allowed});
    if (service == nullptr)
        qelwin::SetLastError(static_cast<uint32_t>(qelwin::ERROR_INVALID_HANDLE));
    if (service == nullptr || !qelwin::SetServiceAccess(service, entries)) {
        m_log.Error(L"SavePermissionsToObject: AtlSetDacl failed. (lastError: %d)", LastError());
        ThrowIMException(128);
    }
}

void Permissions::LoadPermissionsFromService(qelwin::SC_HANDLE service)
{
    m_log.Info(L"LoadPermissionsFromService: Loading permissions from service.");
    std::vector<qelwin::ServiceAccessEntry> entries;
    if (service == nullptr || !qelwin::QueryServiceAccess(service, entries) || entries.empty()) {
        m_log.Error(L"LoadPermissionsFromObject: AtlGetDacl failed. (lastError: %d)", LastError());
        ThrowIMException(127);
    }
    m_entries.clear();
    for (const qelwin::ServiceAccessEntry& entry : entries)
        m_entries.push_back(AccessEntry{Sid::Parse(qelwin::Utf8ToWideLossy(entry.sid)), entry.mask, entry.allowed,
                                        kObjectInherit | kContainerInherit});
}

Permissions::SecurityAttributes Permissions::MakeSecurityAttributes() const
{
    SecurityAttributes attributes;
    attributes.dacl = m_entries;
    return attributes;
}

} // namespace QelMaintenance
