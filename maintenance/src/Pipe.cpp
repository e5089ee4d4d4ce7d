#include "maintenance/Pipe.h"
#include "maintenance/IMException.h"

#include <platform/LastError.h>
#include <platform/NamedPipe.h>
#include <platform/TextConv.h>

#include <cerrno>
#include <sys/socket.h>
#include <unistd.h>

namespace QelMaintenance {
namespace {

const wchar_t kPipeNamespace[] = L"\\\\.\\pipe\\";

int PipeLastError(int errnoValue)
{
    return static_cast<int>(qelwin::WinErrorFromErrno(errnoValue));
}

} // namespace

Pipe::Pipe() : m_received(std::make_shared<PipeMessageQueue>()), m_log(L"Pipe") {}

Pipe::~Pipe()
{
    m_log.Debug(L"~Pipe");
    Close();
}

void Pipe::Reset(const std::wstring& name, uint32_t mode)
{
    Close();
    std::lock_guard<std::mutex> lock(m_lock);
    m_received = std::make_shared<PipeMessageQueue>();
    m_closed = false;
    m_name = name;
    m_mode = mode;
}

std::string Pipe::SocketName() const
{
    const size_t prefix = sizeof kPipeNamespace / sizeof kPipeNamespace[0] - 1;
    const std::wstring bare = m_name.compare(0, prefix, kPipeNamespace) == 0 ? m_name.substr(prefix) : m_name;
    return qelwin::WideToUtf8Lossy(bare);
}

void Pipe::Opened(int socket)
{
    std::shared_ptr<PipeMessageQueue> queue;
    {
        std::lock_guard<std::mutex> lock(m_lock);
        m_socket = socket;
        queue = m_received;
    }
    if ((m_mode & ReadMode) == 0)
        return;
    try {
        m_receiver = std::thread(&Pipe::ReceiveWorker, this, queue);
    } catch (const std::system_error& e) {
        m_log.Error(L"Create: CreateReceiveWorkerThread failed. (lastError: %d)", PipeLastError(e.code().value()));
        Close();
        ThrowIMException(148);
    }
}

void Pipe::ReceiveWorker(std::shared_ptr<PipeMessageQueue> queue)
{
    m_log.Debug(L"ReceiveWorker");
    int socket = -1;
    {
        std::lock_guard<std::mutex> lock(m_lock);
        socket = m_socket;
    }
    uint8_t buffer[qelwin::kPipeMessageLimit];
    for (;;) {
        bool truncated = false;
        const ssize_t received = qelwin::ReceivePipeMessage(socket, buffer, truncated);
        if (received <= 0) {
            if (received == 0)
                m_log.Info(L"Receive: Client Disconnect");
            else
                m_log.Error(L"Receive: ReadFile failed. (lastError: %d)", PipeLastError(errno));
            // What came before stays for the reader.
            MarkClosed(false);
            return;
        }
        if (truncated)
            continue;
        if (std::optional<PipeMessage> message = DecodePipeMessage(buffer, static_cast<size_t>(received)))
            queue->Push(*message);
    }
}

bool Pipe::Read(PipeMessage& message)
{
    m_log.Debug(L"Read");
    m_log.Debug(L"IsClosed");
    std::shared_ptr<PipeMessageQueue> queue;
    {
        std::lock_guard<std::mutex> lock(m_lock);
        queue = m_received;
    }
    if ((m_mode & ReadMode) == 0) {
        m_log.Warning(L"Read: Read mode is not enabled.");
        return false;
    }
    std::optional<PipeMessage> next = queue->TryPop();
    if (!next)
        return false;
    message = std::move(*next);
    m_log.Debug(L"Read: [msg.id: %d, msg.msg: %ls]", message.id, message.msg.c_str());
    return true;
}

void Pipe::WriteSynch(const PipeMessage& message)
{
    m_log.Debug(L"WriteSynch: [msg.id: %d, msg.msg: %ls]", message.id, message.msg.c_str());
    int socket = -1;
    {
        std::lock_guard<std::mutex> lock(m_lock);
        if (m_closed || m_socket < 0)
            return;
        socket = m_socket;
    }
    if ((m_mode & WriteMode) == 0) {
        m_log.Warning(L"WriteSynch: Write mode is not enabled.");
        return;
    }
    const std::string frame = EncodePipeMessage(message);
    m_log.Info(L"Sending %d bytes", static_cast<int>(frame.size()));
    if (!qelwin::SendPipeMessage(socket, frame.data(), frame.size()) && errno != EPIPE && errno != ECONNRESET) {
        m_log.Error(L"WriteSynch: WriteFile failed. (lastError: %d)", PipeLastError(errno));
        ThrowIMException(151);
    }
}

bool Pipe::IsClosed() const
{
    std::lock_guard<std::mutex> lock(m_lock);
    return m_closed;
}

void Pipe::MarkClosed(bool dropUnread)
{
    std::shared_ptr<PipeMessageQueue> queue;
    {
        std::lock_guard<std::mutex> lock(m_lock);
        if (m_closed)
            return;
        m_closed = true;
        // Wakes a receive thread blocked in its read; the descriptor itself
        // goes once that thread has ended.
        if (m_socket >= 0)
            ::shutdown(m_socket, SHUT_RDWR);
        queue = m_received;
    }
    if (dropUnread)
        queue->Close();
}

void Pipe::Close()
{
    MarkClosed(true);
    ReleaseSocket();
}

void Pipe::WaitForWorkers()
{
    if (m_receiver.joinable())
        m_receiver.join();
}

void Pipe::ReleaseSocket()
{
    WaitForWorkers();
    std::lock_guard<std::mutex> lock(m_lock);
    if (m_socket >= 0)
        ::close(m_socket);
    m_socket = -1;
}

} // namespace QelMaintenance
