/*
 * Turns the status and failure numbers of time-stamp responses into their names, and gives an
 * empty string for a number it does not list.
 */
#include "platform/PkiStatusNames.h"

namespace qelwin {

std::string PkiStatusName(long status)
{
    static const char* const kNames[] = {"PKIS_granted",           "PKIS_grantedWithMods",
                                         "PKIS_rejection",         "PKIS_waiting",
                                         "PKIS_revocationWarning", "PKIS_revocationNotification"};
    return status >= 0 && status <= 5 ? kNames[status] : "";
}

std::string PkiFailureInfoName(long bit)
{
    // The argument is a bit position, not a mask: 5 gives PKIFI_badDataFormat, while 32 (1 << 5)
    // gives an empty string.
    switch (bit) {
    case 0: return "PKIFI_badAlg";
    case 2: return "PKIFI_badRequest";
    case 5: return "PKIFI_badDataFormat";
    case 14: return "PKIFI_timeNotAvailable";
    case 15: return "PKIFI_unacceptedPolicy";
    case 16: return "PKIFI_unacceptedExtension";
    case 17: return "PKIFI_addInfoNotAvailable";
    case 25: return "PKIFI_systemFailure";
    default: return "";
    }
}

} // namespace qelwin
