// Text security identifiers of local users: "S-1-22-1-<uid>", the form the
// system uses wherever a Windows SID names a user (HKEY_USERS, owners).
#pragma once

#include <cstdint>
#include <optional>
#include <string>

namespace qelwin {

std::string SidOfUser(uint32_t uid);
// The calling process' real user.
std::string CurrentUserSid();
// The user id of a SID of that form; nullopt for any other text.
std::optional<uint32_t> UserOfSid(const std::string& sid);

} // namespace qelwin
