/*
 * Keeps a certificate serial number as a 32-bit value, with zero and numbers that do not fit
 * stored as "not set".
 */
#include "crypt2/ValidationDataIdentifiers.h"

#include <openssl/err.h>

#include <cstdint>

namespace QelCrypt2Lib {

void CertificateIdentifier::SetSerialNumber(int32_t value)
{
    if (value == 0)
        m_serialNumber.reset();
    else
        m_serialNumber = value;
}

void CertificateIdentifier::SetSerialNumber(const ASN1_INTEGER* value)
{
    int64_t number = 0;
    // 2147483648, one above INT32_MAX, converts to int64_t but still resets the serial number.
    if (!value || ASN1_INTEGER_get_int64(&number, value) != 1 || number < INT32_MIN || number > INT32_MAX) {
        ERR_clear_error();
        m_serialNumber.reset();
        return;
    }
    SetSerialNumber(static_cast<int32_t>(number));
}

} // namespace QelCrypt2Lib
