#include "platform/TrustStore.h"

#include <cstdlib>

namespace qelwin {

std::string TrustBundlePath()
{
    const char* bundle = std::getenv("QEL_TRUST_BUNDLE");
    return bundle ? std::string(bundle) : std::string();
}

} // namespace qelwin
