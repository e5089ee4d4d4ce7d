// The probe's checks of the card stack: the card's registration in the
// smart-card database, the installed CSPs, and opening the card through the
// Base Smart Card CSP and the Smart Card KSP.
#pragma once

#include <cstdint>
#include <string>

namespace qelprobe {

extern const char kTarnelCsp[];

// The card's registered provider: "Smart Card Key Storage Provider", else
// "Crypto Provider" of "Qel Starcos 3 eSign" (native view), else "TarnelCSP".
std::string RegisteredProvider();

// One line per installed CSP: "<name> (v<major>.<minor>)", or the name
// alone when it cannot be opened or asked for its version.
std::string CspListing();
// "TEST TarnelCSP: *** OK ***" or "TEST TarnelCSP: !!! ERROR <code> !!!".
std::string TarnelCspTestLine();

// "Microsoft Base Smart Card Crypto Provider" acquired without a container
// (CRYPT_DEFAULT_CONTAINER_OPTIONAL), its containers enumerated.
bool CspTest();
// "Microsoft Smart Card Key Storage Provider" opened, its keys enumerated.
bool KspTest();

} // namespace qelprobe
