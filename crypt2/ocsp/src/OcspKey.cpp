/*
 * Gives the shared key view this library's error codes and turns its failures into OcspException.
 */
#include "ocsp/OcspKey.h"

#include "ocsp/OcspError.h"

namespace QelOcsp2Lib {

OcspKey::OcspKey() : ClientKeyView(L"OcspKey", {102, 104, 126, 127, 128, 112, 129}) {}

void OcspKey::Fail(int code, const std::wstring& message) const
{
    ThrowOcspException(code, message);
}

} // namespace QelOcsp2Lib
