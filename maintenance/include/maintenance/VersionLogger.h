// The build report the program writes at start: build date, build time and
// file version, as DEBUG lines.
#pragma once

#include "maintenance/Logger.h"

namespace QelMaintenance {

class VersionLogger {
public:
    VersionLogger();
    void LogVersionInfo() const;

private:
    Logger m_log;
};

} // namespace QelMaintenance
