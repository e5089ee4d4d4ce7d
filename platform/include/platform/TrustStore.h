// The certificates that TLS connections of the product trust.
#pragma once

#include <string>

namespace qelwin {

// A PEM bundle named by $QEL_TRUST_BUNDLE (set by tests only); empty means
// the system's store as the HTTP client finds it by default.
std::string TrustBundlePath();

} // namespace qelwin
