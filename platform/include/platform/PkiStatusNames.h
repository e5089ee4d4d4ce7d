// The names of RFC 3161 PKIStatus values and PKIFailureInfo bits as the
// time-stamp clients report them ("PKIS_granted", "PKIFI_badAlg", ...).
#pragma once

#include <string>

namespace qelwin {

// Empty for a value outside 0..5.
std::string PkiStatusName(long status);
// By bit number; empty for a bit without a name.
std::string PkiFailureInfoName(long bit);

} // namespace qelwin
