// A listener on 127.0.0.1 that counts what clients send it: the local
// service a request of a forbidden scheme (gopher://, dict://) would reach.
// With a reply set, it answers each connection with those bytes once it has
// read a request head (a blank line), for example a redirection elsewhere.
// Each connection is read until the client closes it or is quiet for a
// second; a silent listener instead holds every connection open unread, as
// a server that never answers. The listener stops when the object goes.
#pragma once

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <cstring>
#include <mutex>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

namespace TestSupport {

class LoopbackListener {
public:
    struct Silent {};
    explicit LoopbackListener(Silent) : LoopbackListener(std::string(), true) {}
    explicit LoopbackListener(std::string reply = std::string(), bool silent = false)
        : m_reply(std::move(reply)), m_silent(silent)
    {
        m_socket = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t length = sizeof address;
        if (m_socket < 0 || ::bind(m_socket, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
            ::listen(m_socket, 16) != 0 ||
            ::getsockname(m_socket, reinterpret_cast<sockaddr*>(&address), &length) != 0)
            throw std::runtime_error("no loopback listener");
        m_port = ntohs(address.sin_port);
        m_thread = std::thread([this] { Serve(); });
    }
    ~LoopbackListener()
    {
        m_stop = true;
        m_thread.join();
        for (int held : m_held)
            ::close(held);
        ::close(m_socket);
    }
    LoopbackListener(const LoopbackListener&) = delete;
    LoopbackListener& operator=(const LoopbackListener&) = delete;

    int Port() const { return m_port; }
    // Connections accepted and the bytes received on them so far.
    int Connections() const { return m_connections; }
    std::string Received() const
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        return m_received;
    }

private:
    bool Wait(int fd, int ms) const
    {
        pollfd p{fd, POLLIN, 0};
        return ::poll(&p, 1, ms) > 0;
    }
    void Serve()
    {
        while (!m_stop) {
            if (!Wait(m_socket, 50))
                continue;
            const int client = ::accept4(m_socket, nullptr, nullptr, SOCK_CLOEXEC);
            if (client < 0)
                continue;
            ++m_connections;
            if (m_silent) {
                m_held.push_back(client);
                continue;
            }
            std::string head;
            bool answered = false;
            char buffer[4096];
            while (!m_stop && Wait(client, 1000)) {
                const ssize_t n = ::read(client, buffer, sizeof buffer);
                if (n <= 0)
                    break;
                head.append(buffer, static_cast<size_t>(n));
                {
                    std::lock_guard<std::mutex> lock(m_mutex);
                    m_received.append(buffer, static_cast<size_t>(n));
                }
                if (!m_reply.empty() && !answered && head.find("\r\n\r\n") != std::string::npos) {
                    answered = true;
                    (void)!::write(client, m_reply.data(), m_reply.size());
                    ::shutdown(client, SHUT_WR);
                }
            }
            ::close(client);
        }
    }

    std::string m_reply;
    bool m_silent = false;
    std::vector<int> m_held;
    int m_socket = -1;
    int m_port = 0;
    std::atomic<bool> m_stop{false};
    std::atomic<int> m_connections{0};
    mutable std::mutex m_mutex;
    std::string m_received;
    std::thread m_thread;
};

// An HTTP answer that sends the client to `location`.
inline std::string RedirectReply(const std::string& location)
{
    return "HTTP/1.1 302 Found\r\nLocation: " + location + "\r\nContent-Length: 0\r\nConnection: close\r\n\r\n";
}

} // namespace TestSupport
