/*
 * Gives the dotted text of an OpenSSL object identifier, turning an empty conversion result into
 * error 109.
 */
#include "OidText.h"

#include "crypt2/CryptException.h"

#include <common/DottedOid.h>

namespace QelCrypt2Lib {

std::string OidText(const ASN1_OBJECT* obj)
{
    std::string text = qelstd::DottedOid(obj);
    if (text.empty())
        ThrowCryptException(109, L"");
    return text;
}

} // namespace QelCrypt2Lib
