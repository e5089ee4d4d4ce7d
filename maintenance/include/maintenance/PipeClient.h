// The worker's end of the GUI pipe: connects to the loader's pipe.
#pragma once

#include "maintenance/Pipe.h"

namespace QelMaintenance {

class PipeClient : public Pipe {
public:
    PipeClient();
    ~PipeClient() override;

    // Up to five attempts a second apart while the pipe does not exist yet;
    // 100 for an empty name, 149 when it cannot be opened or its server
    // does not run as `serverUid`.
    void Connect(const std::wstring& name, uint32_t mode, uid_t serverUid);

private:
    Logger m_clientLog;
};

} // namespace QelMaintenance
