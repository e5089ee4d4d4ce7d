/*
 * Turns user and group ids into SID strings and back. Id 0 of either kind becomes the
 * Administrators SID, and the two fixed strings are recognised before the prefixed forms. Parse
 * answers unknown text with a default Sid, while SidFromString turns an invalid result into an
 * exception.
 */
#include "maintenance/Sid.h"
#include "maintenance/IMException.h"

namespace QelMaintenance {
namespace {

const wchar_t kAdministrators[] = L"S-1-5-32-544";
const wchar_t kUsers[] = L"S-1-5-32-545";
const std::wstring kUserPrefix = L"S-1-22-1-";
const std::wstring kGroupPrefix = L"S-1-22-2-";

// A decimal id below 2^32 - 1 (that value is the "no id" of chown).
bool ParseId(const std::wstring& digits, uint32_t& id)
{
    // Ten digits are enough for 4294967294 and cannot overflow the 64-bit sum. Refusing leading
    // zeros leaves one spelling per id: "0" passes, "07" does not.
    if (digits.empty() || digits.size() > 10 || (digits.size() > 1 && digits[0] == L'0'))
        return false;
    uint64_t value = 0;
    for (wchar_t c : digits) {
        if (c < L'0' || c > L'9')
            return false;
        value = value * 10 + static_cast<uint64_t>(c - L'0');
    }
    if (value >= 0xFFFFFFFFull)
        return false;
    id = static_cast<uint32_t>(value);
    return true;
}

} // namespace

Sid Sid::ForUser(uid_t uid)
{
    return uid == 0 ? Administrators() : Sid(Kind::User, static_cast<uint32_t>(uid));
}

Sid Sid::ForGroup(gid_t gid)
{
    return gid == 0 ? Administrators() : Sid(Kind::Group, static_cast<uint32_t>(gid));
}

Sid Sid::Parse(const std::wstring& text)
{
    if (text == kAdministrators)
        return Administrators();
    if (text == kUsers)
        return Users();
    uint32_t id = 0;
    // Going through ForUser folds id 0: S-1-22-1-0 parses to Administrators and prints as
    // S-1-5-32-544.
    if (text.compare(0, kUserPrefix.size(), kUserPrefix) == 0 && ParseId(text.substr(kUserPrefix.size()), id))
        return ForUser(id);
    if (text.compare(0, kGroupPrefix.size(), kGroupPrefix) == 0 && ParseId(text.substr(kGroupPrefix.size()), id))
        return ForGroup(id);
    return Sid();
}

std::wstring Sid::ToString() const
{
    switch (m_kind) {
    case Kind::Administrators: return kAdministrators;
    case Kind::Users: return kUsers;
    case Kind::User: return kUserPrefix + std::to_wstring(m_id);
    case Kind::Group: return kGroupPrefix + std::to_wstring(m_id);
    // A kind without a text form gives an empty string, which Parse in turn does not recognise.
    default: return std::wstring();
    }
}

Sid SidFromString(const std::wstring& text)
{
    const Sid sid = Sid::Parse(text);
    if (!sid.IsValid())
        ThrowIMException(100, L"ConvertStringSidToSid failed");
    return sid;
}

} // namespace QelMaintenance
