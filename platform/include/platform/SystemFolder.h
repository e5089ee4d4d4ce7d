// The Linux place of the Windows system folder (CSIDL_SYSTEM).
#pragma once

#include <optional>
#include <string>

namespace qelwin {

// $QEL_SYSTEMFOLDER when set, else /usr/lib; without a trailing slash.
// Nothing when that folder does not exist.
std::optional<std::string> SystemFolder();

} // namespace qelwin
