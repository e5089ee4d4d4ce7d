// Start, stop and logging of the time-stamp library (root name "QelTsp2").
#pragma once

#include <common/Logger.h>

namespace QelTsp2Lib {

QelCrypt2Lib::LogDomain& TspLogDomain();

// SSL start-up; with bit 0 of `flags` also the thread set-up (a failure there
// cleans OpenSSL up again and answers false).
bool Initialize(unsigned flags);
// Installs the host's table (null clears it) under the root name "QelTsp2".
bool InitializeLogging(const QelCrypt2Lib::LogCallbacks* table);
// OpenSSL's clean-up; true when the thread clean-up succeeds.
bool Finalize();

} // namespace QelTsp2Lib
