// The GUI pipe between the loader and the worker: a message pipe with a
// receive thread that queues what arrives, and synchronous writes. Its two
// ends are PipeServer (creates the pipe, waits for the client) and
// PipeClient (connects to it). Each end names the one user it talks to.
#pragma once

#include "maintenance/Logger.h"
#include "maintenance/PipeMessage.h"
#include "maintenance/PipeMessageQueue.h"

#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <sys/types.h>
#include <thread>

namespace QelMaintenance {

class Pipe {
public:
    static constexpr uint32_t ReadMode = 1;
    static constexpr uint32_t WriteMode = 2;

    virtual ~Pipe();
    Pipe(const Pipe&) = delete;
    Pipe& operator=(const Pipe&) = delete;

    // The oldest received message, without waiting; false when none, after
    // Close, or without ReadMode. What came before the other end left is
    // still read.
    bool Read(PipeMessage& message);
    // One message in one write; nothing when closed or without WriteMode.
    // 151 when the write fails (a reader that has gone counts as done).
    void WriteSynch(const PipeMessage& message);
    bool IsClosed() const;
    // Once; drops unread messages and ends the receive thread.
    void Close();
    // Waits for the receive thread to end (it ends when the other end
    // disconnects or the pipe is closed).
    void WaitForWorkers();

protected:
    Pipe();
    // Closes what is open and starts anew with the name and mode.
    void Reset(const std::wstring& name, uint32_t mode);
    // Takes the connected socket and starts the receive thread in ReadMode.
    void Opened(int socket);
    // The socket file's name: the pipe name without "\\.\pipe\".
    std::string SocketName() const;

    std::wstring m_name;
    uint32_t m_mode = 0;

private:
    void ReceiveWorker(std::shared_ptr<PipeMessageQueue> queue);
    // Closed at the other end keeps the unread messages; Close drops them.
    void MarkClosed(bool dropUnread);
    void ReleaseSocket();

    int m_socket = -1;
    bool m_closed = false;
    std::thread m_receiver;
    std::shared_ptr<PipeMessageQueue> m_received;
    Logger m_log;
    mutable std::mutex m_lock;
};

} // namespace QelMaintenance
