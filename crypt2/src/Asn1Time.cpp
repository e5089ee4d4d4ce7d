/*
 * Converts an OpenSSL time to the library's time type by way of a temporary GeneralizedTime and
 * its text.
 */
#include "Asn1Time.h"

#include <common/QelHelpers.h>

#include <string>

namespace QelCrypt2Lib {

bool ToCryptTime(const ASN1_TIME* time, CryptTime& out)
{
    ASN1_GENERALIZEDTIME* generalized = time ? ASN1_TIME_to_generalizedtime(time, nullptr) : nullptr;
    if (!generalized)
        return false;
    const std::string text(reinterpret_cast<const char*>(ASN1_STRING_get0_data(generalized)),
                           static_cast<size_t>(ASN1_STRING_length(generalized)));
    // The text is already copied, so the temporary can go before parsing.
    ASN1_GENERALIZEDTIME_free(generalized);
    out = static_cast<CryptTime>(qel_generalizedtime_to_time(text.c_str()));
    return true;
}

} // namespace QelCrypt2Lib
