#include "cardsim/VpcdClient.h"

#include "platform/WriteAll.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstring>
#include <thread>

namespace CardSim {

namespace {

class Socket {
public:
    explicit Socket(int fd) : fd_(fd) {}
    ~Socket()
    {
        if (fd_ >= 0)
            close(fd_);
    }
    int Fd() const { return fd_; }

private:
    int fd_;
};

// 1: all read, 0: peer closed or stop requested, -1: error.
int ReadAll(int fd, uint8_t* data, size_t size, const std::atomic<bool>& stop)
{
    size_t done = 0;
    while (done < size) {
        pollfd p{fd, POLLIN, 0};
        int ready = poll(&p, 1, 200);
        if (stop)
            return 0;
        if (ready < 0 && errno != EINTR)
            return -1;
        if (ready <= 0)
            continue;
        ssize_t n = recv(fd, data + done, size - done, 0);
        if (n == 0)
            return 0;
        if (n < 0) {
            if (errno == EINTR)
                continue;
            return -1;
        }
        done += static_cast<size_t>(n);
    }
    return 1;
}

bool SendMessage(int fd, const Bytes& payload)
{
    Bytes frame{static_cast<uint8_t>(payload.size() >> 8), static_cast<uint8_t>(payload.size())};
    Append(frame, payload);
    return qelwin::SendAll(fd, frame.data(), frame.size());
}

} // namespace

bool VpcdClient::Serve(const std::atomic<bool>& stop, int connectTimeoutMs, std::string& error)
{
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(port_);
    if (inet_pton(AF_INET, host_.c_str(), &address.sin_addr) != 1) {
        error = "not an IPv4 address: " + host_;
        return false;
    }
    auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(connectTimeoutMs);
    int fd = -1;
    while (!stop) {
        fd = socket(AF_INET, SOCK_STREAM, 0);
        if (fd < 0) {
            error = std::string("socket: ") + std::strerror(errno);
            return false;
        }
        if (connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0)
            break;
        close(fd);
        fd = -1;
        if (std::chrono::steady_clock::now() > deadline) {
            error = "cannot connect to vpcd at " + host_ + ":" + std::to_string(port_);
            return false;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    if (fd < 0)
        return true;
    Socket socket(fd);
    int one = 1;
    setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
    card_.Log().AddText("EV", "inserted");
    while (!stop) {
        uint8_t header[2];
        int r = ReadAll(fd, header, 2, stop);
        if (r <= 0)
            break;
        size_t size = static_cast<size_t>(header[0] << 8 | header[1]);
        if (size == 0)
            continue;
        Bytes payload(size);
        r = ReadAll(fd, payload.data(), size, stop);
        if (r <= 0)
            break;
        if (size == 1) {
            switch (payload[0]) {
            case 0x00: card_.PowerOff(); break;
            case 0x01: card_.PowerOn(); break;
            case 0x02: card_.Reset(); break;
            case 0x04:
                if (!SendMessage(fd, card_.Atr()))
                    return true;
                break;
            default:
                error = "unknown vpcd control " + ToHex(payload);
                return false;
            }
            continue;
        }
        Bytes answer = card_.Transmit(payload);
        // A card pulled after its answer still sends it; one removed
        // before (no answer) does not.
        if (!answer.empty() && !SendMessage(fd, answer))
            break;
        if (card_.Removed())
            break;
    }
    card_.Log().AddText("EV", "disconnected");
    return true;
}

} // namespace CardSim
