/*
 * Sets up two log channels that write to the same file, and routes QelLog lines into the
 * minidriver's own one. SetUpLogChannels reads the global and minidriver configurations, so both
 * must be loaded before it runs.
 */
#include "MinidriverLog.h"

#include <string>

#include "ConfigMd.h"
#include "LoggerImplCoreLog.h"
#include "core/ConfigGlobal.h"

namespace TarnelMinidriver {

// Built on first use, so it is ready even when called while the module is still loading.
Tarnel::Core::CoreLogTarget& MinidriverLogTarget()
{
    static Tarnel::Core::CoreLogTarget target;
    return target;
}

int QelLogLevelOfChannelLevel(int channelLevel)
{
    switch (channelLevel) {
    case 0:
        return 0;
    case 1:
        return 2;
    case 2:
        return 3;
    case 3:
        return 4;
    case 4:
        return 6;
    default:
        return -1;
    }
}

void SetUpLogChannels()
{
    Tarnel::Core::CoreLogTarget& core = Tarnel::Core::GetCoreLogTarget();
    Tarnel::Core::CoreLogTarget& own = MinidriverLogTarget();
    core.SetName("Minidriver-core");
    own.SetName("Minidriver");
    // Paths over 260 bytes are cut: of 300 bytes, the first 260 are used.
    const std::string path = std::string(Tarnel::Core::GetConfigGlobal().GetLogFile()).substr(0, 260);
    const ConfigMd& config = GetConfigMd();
    SetMaxPinLength(static_cast<uint32_t>(config.maxPinLen));
    SetMinPinLength(static_cast<uint32_t>(config.minPinLen));
    SetMaxPukLength(static_cast<uint32_t>(config.maxPukLen));
    SetMinPukLength(static_cast<uint32_t>(config.minPukLen));
    // Without a log file both channels stay at level 0, whatever levels are configured.
    int ownLevel = 0;
    if (!path.empty()) {
        core.SetFile(path.c_str());
        own.SetFile(path.c_str());
        core.SetLevel(config.logLevelCore);
        ownLevel = config.logLevel;
    } else {
        core.SetLevel(0);
    }
    own.SetLevel(ownLevel);
    QelLog::SetLogger(new LoggerImplCoreLog(&own));
    // A configured level 3 sets the channel to 3 and QelLog to 4; a level of 7 still reaches the
    // channel but leaves QelLog's level alone.
    const int qelLevel = QelLogLevelOfChannelLevel(ownLevel);
    if (qelLevel >= 0)
        QelLog::SetLogLevel(static_cast<unsigned>(qelLevel));
}

} // namespace TarnelMinidriver
