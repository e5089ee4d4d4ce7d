// The OCSP library's logging domain (root name "QelOcsp2").
#pragma once

#include <common/Logger.h>

namespace QelOcsp2Lib {

QelCrypt2Lib::LogDomain& OcspLogDomain();

// Installs the host's table (null clears it) under the root name "QelOcsp2".
bool InitializeLogging(const QelCrypt2Lib::LogCallbacks* table);

} // namespace QelOcsp2Lib
