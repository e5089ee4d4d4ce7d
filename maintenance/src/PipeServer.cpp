#include "maintenance/PipeServer.h"
#include "maintenance/IMException.h"

#include <platform/LastError.h>
#include <platform/NamedPipe.h>

#include <cerrno>

namespace QelMaintenance {

PipeServer::PipeServer() : m_serverLog(L"PipeServer") {}

PipeServer::~PipeServer()
{
    m_serverLog.Debug(L"~PipeServer");
    CloseListener();
}

void PipeServer::CloseListener()
{
    qelwin::ClosePipeListener(m_listener, SocketName());
    m_listener = -1;
}

void PipeServer::Create(const std::wstring& name, uint32_t mode, uid_t clientUid)
{
    m_serverLog.Debug(L"Create: [name: %ls, mode: %u].", name.c_str(), mode);
    if (name.empty()) {
        m_serverLog.Error(L"Create: Pipe name is empty.");
        ThrowIMException(100);
    }
    CloseListener();
    Reset(name, mode);
    m_clientUid = clientUid;
    m_listener = qelwin::CreatePipeListener(SocketName());
    if (m_listener < 0) {
        m_serverLog.Error(L"Create: CreateNamedPipe failed. (lastError: %d)",
                          static_cast<int>(qelwin::WinErrorFromErrno(errno)));
        ThrowIMException(147);
    }
}

void PipeServer::Bind(int milliseconds)
{
    m_serverLog.Debug(L"Bind");
    const int client = m_listener < 0 ? -1 : qelwin::AcceptPipeClient(m_listener, milliseconds, m_clientUid);
    const int error = m_listener < 0 ? EBADF : errno;
    // One client only: the pipe's name is free again once it came.
    CloseListener();
    if (client < 0) {
        m_serverLog.Error(L"Create: ConnectNamedPipe failed. (lastError: %d)",
                          static_cast<int>(qelwin::WinErrorFromErrno(error)));
        ThrowIMException(148);
    }
    Opened(client);
}

} // namespace QelMaintenance
