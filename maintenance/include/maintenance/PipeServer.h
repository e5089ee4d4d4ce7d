// The loader's end of the GUI pipe: creates it and waits for the worker.
#pragma once

#include "maintenance/Pipe.h"

namespace QelMaintenance {

class PipeServer : public Pipe {
public:
    PipeServer();
    ~PipeServer() override;

    // 100 for an empty name, 147 when the pipe cannot be created. Only a
    // client running as `clientUid` will be taken.
    void Create(const std::wstring& name, uint32_t mode, uid_t clientUid);
    // Waits at most `milliseconds` for the client; 148 when none came.
    void Bind(int milliseconds);

private:
    void CloseListener();

    int m_listener = -1;
    uid_t m_clientUid = 0;
    Logger m_serverLog;
};

} // namespace QelMaintenance
