/*
 * Maps a numeric user id to a text SID, a fixed prefix plus the id in decimal, and back, accepting
 * only the exact form the first direction produces.
 */
#include "platform/UserSid.h"

#include <unistd.h>

namespace qelwin {
namespace {

constexpr const char kPrefix[] = "S-1-22-1-";

} // namespace

std::string SidOfUser(uint32_t uid)
{
    return kPrefix + std::to_string(uid);
}

std::string CurrentUserSid()
{
    return SidOfUser(static_cast<uint32_t>(getuid()));
}

std::optional<uint32_t> UserOfSid(const std::string& sid)
{
    const std::string prefix = kPrefix;
    // Requiring more than the prefix keeps digits from being empty.
    if (sid.size() <= prefix.size() || sid.compare(0, prefix.size(), prefix) != 0)
        return std::nullopt;
    std::string digits = sid.substr(prefix.size());
    // Ten digits cannot overflow value. Leading zeros are refused so each id has one spelling: 0
    // passes, 007 fails.
    if (digits.size() > 10 || (digits.size() > 1 && digits[0] == '0'))
        return std::nullopt;
    uint64_t value = 0;
    for (char c : digits) {
        if (c < '0' || c > '9')
            return std::nullopt;
        value = value * 10 + static_cast<uint64_t>(c - '0');
    }
    if (value > 0xFFFFFFFFu)
        return std::nullopt;
    return static_cast<uint32_t>(value);
}

} // namespace qelwin
