// The exceptions of the OCSP library that the crypto library
// holds and rethrows.
#include "crypt2/OcspException.h"

namespace QelOcsp2Lib {

OcspException::OcspException(int number, const std::wstring& message, const std::wstring& description)
    : qelstd::QelException(static_cast<int32_t>(number), message.c_str()), m_description(description)
{
}

std::wstring OcspException::GetErrorDescription() const
{
    return m_description;
}

qelstd::QelException* OcspException::Clone() const
{
    return new OcspException(*this);
}

void OcspException::ReThrow() const
{
    throw OcspException(*this);
}

} // namespace QelOcsp2Lib

namespace QelCrypt2Lib {

qelstd::QelException* TimeStampOcspException::Clone() const
{
    return new TimeStampOcspException(*this);
}

void TimeStampOcspException::ReThrow() const
{
    throw TimeStampOcspException(*this);
}

} // namespace QelCrypt2Lib
