#include "maintenance/PipeClient.h"
#include "maintenance/IMException.h"

#include <platform/LastError.h>
#include <platform/NamedPipe.h>

#include <cerrno>
#include <chrono>
#include <thread>

namespace QelMaintenance {
namespace {

constexpr int kConnectAttempts = 5;

} // namespace

PipeClient::PipeClient() : m_clientLog(L"PipeClient") {}

PipeClient::~PipeClient()
{
    m_clientLog.Debug(L"~PipeClient");
}

void PipeClient::Connect(const std::wstring& name, uint32_t mode, uid_t serverUid)
{
    m_clientLog.Debug(L"Connect: [name: %ls, mode: %u].", name.c_str(), mode);
    if (name.empty()) {
        m_clientLog.Error(L"Connect: Pipe name is empty.");
        ThrowIMException(100);
    }
    Reset(name, mode);
    int error = ENOENT;
    for (int attempt = 1; attempt <= kConnectAttempts; ++attempt) {
        const int socket = qelwin::ConnectPipe(SocketName(), serverUid);
        if (socket >= 0) {
            Opened(socket);
            return;
        }
        error = errno;
        if (error != ENOENT)
            break;
        if (attempt < kConnectAttempts)
            std::this_thread::sleep_for(std::chrono::seconds(1));
    }
    m_clientLog.Error(L"Connect: Could not opet pipe. (lastError: %d)",
                      static_cast<int>(qelwin::WinErrorFromErrno(error)));
    ThrowIMException(149);
}

} // namespace QelMaintenance
