// The digest of content that is read, not held: a file or any other input
// of a QEL_Param, hashed in blocks of 64 KiB.
#pragma once

#include "crypt2/CryptTypes.h"

#include <common/QelParam.h>

namespace QelCrypt2Lib {

// CryptHash type `hashType` over everything the parameter yields; 104 when
// the input cannot be opened, 101 when reading it fails.
ByteArray DigestContent(QEL_Param& param, int hashType);

} // namespace QelCrypt2Lib
