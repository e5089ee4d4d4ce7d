// The crypto library's logging domain (root name "QelCrypt2").
#pragma once

#include <common/Logger.h>

namespace QelCrypt2Lib {

LogDomain& CryptLogDomain();

// Installs the host's table (null clears it) under the root name
// "QelCrypt2" and makes the library-wide logger ".QelCrypt2"; true.
bool InitializeLogging(const LogCallbacks* table);

// The library-wide logger: silent until logging is started.
const Logger& LibraryLogger();

} // namespace QelCrypt2Lib

// Debug-level enter/leave lines of one operation on `logger`.
#define QEL_CRYPT_TRACE(logger, name) ::QelCrypt2Lib::LogScope qelCryptTrace_(logger, name)
