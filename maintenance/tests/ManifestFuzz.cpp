// Manifest documents as the signed file's payload carries them: the parse
// refuses or loads, the only exception is the malformed-hash error, and a
// loaded manifest answers its questions.
#include "maintenance/ConfigFile.h"
#include "maintenance/IMException.h"

#include <cstdint>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    QelMaintenance::ConfigFile config;
    try {
        if (!config.LoadBuffer(std::vector<uint8_t>(data, data + size)))
            return 0;
    } catch (const qelstd::QelException& e) {
        if (e.GetErrorNumber() != 100)
            __builtin_trap();
        return 0;
    }
    for (const QelMaintenance::FileEntry& entry : config.GetSetupFiles()) {
        if (config.FindSetupFile(entry.GetFileName(), entry.GetHash()) == nullptr)
            __builtin_trap();
        config.CheckPostUpgradeAction(config.GetSetupFolder() + L"\\" + entry.GetFileName(), entry.GetHash());
    }
    return 0;
}
