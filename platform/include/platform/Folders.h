// The Linux places of the Windows folders the product uses.
#pragma once

#include <string>

namespace qelwin {

// "%ProgramData%": $QEL_PROGRAMDATA when set, else /var/lib.
std::string ProgramDataFolder();
// The product's folder below it, for example ProductDataFolder("Qel Tarnel").
std::string ProductDataFolder(const std::string& product);
// The user's home: $HOME, else the one the user database gives.
std::string UserHomeFolder();
// That home when it is not the process' own or others may write it (root
// run with a user's HOME): the process' files below it are reached through
// no link of its owner's. Empty otherwise.
std::string ForeignHomeFolder();
// Per-user data and configuration ($XDG_DATA_HOME, $XDG_CONFIG_HOME with
// their XDG defaults below $HOME; with a home not the process' own, a
// folder of theirs outside that home is not taken, the default is).
std::string UserDataFolder();
std::string UserConfigFolder();

} // namespace qelwin
