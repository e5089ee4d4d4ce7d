#include "platform/NamedPipe.h"
#include "platform/Folders.h"

#include <cerrno>
#include <chrono>
#include <cstring>
#include <fcntl.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

namespace qelwin {
namespace {

constexpr mode_t kFolderMode = 01733;

std::string PipeFolder()
{
    return ProgramDataFolder() + "/qel-pipes";
}

} // namespace

// The folder must be root's with mode 1733, so that no other user can
// remove or replace a pipe's socket. Root creates it when it is missing.
bool PreparePipeFolder()
{
    const std::string folder = PipeFolder();
    struct stat info {};
    if (::lstat(folder.c_str(), &info) != 0 && errno == ENOENT && ::geteuid() == 0) {
        if (::mkdir(folder.c_str(), 0700) != 0 && errno != EEXIST)
            return false;
        if (::lstat(folder.c_str(), &info) == 0 && S_ISDIR(info.st_mode) && info.st_uid == 0)
            ::chmod(folder.c_str(), kFolderMode);
    }
    if (::lstat(folder.c_str(), &info) != 0)
        return false;
    if (!S_ISDIR(info.st_mode) || info.st_uid != 0 || (info.st_mode & 07777) != kFolderMode) {
        errno = EPERM;
        return false;
    }
    return true;
}

namespace {

bool SocketAddress(const std::string& name, sockaddr_un& address)
{
    const std::string path = PipeSocketPath(name);
    if (path.empty() || path.size() >= sizeof address.sun_path) {
        errno = EINVAL;
        return false;
    }
    std::memset(&address, 0, sizeof address);
    address.sun_family = AF_UNIX;
    std::memcpy(address.sun_path, path.c_str(), path.size());
    return true;
}

bool PeerUid(int socket, uid_t& uid)
{
    ucred credentials {};
    socklen_t size = sizeof credentials;
    if (::getsockopt(socket, SOL_SOCKET, SO_PEERCRED, &credentials, &size) != 0)
        return false;
    uid = credentials.uid;
    return true;
}

} // namespace

std::string PipeSocketPath(const std::string& name)
{
    if (name.empty() || name == "." || name == ".." || name.find('/') != std::string::npos ||
        name.find('\0') != std::string::npos)
        return std::string();
    return PipeFolder() + "/" + name;
}

int CreatePipeListener(const std::string& name)
{
    sockaddr_un address {};
    if (!SocketAddress(name, address) || !PreparePipeFolder())
        return -1;
    const int listener = ::socket(AF_UNIX, SOCK_SEQPACKET | SOCK_CLOEXEC, 0);
    if (listener < 0)
        return -1;
    // The socket file takes the socket's mode: owner only from the start.
    ::fchmod(listener, 0600);
    const auto bindTo = [&] { return ::bind(listener, reinterpret_cast<const sockaddr*>(&address), sizeof address); };
    if (bindTo() != 0) {
        // A socket left by an ended server of ours may go; a live one or
        // another user's stays.
        bool replaced = false;
        if (errno == EADDRINUSE) {
            struct stat info {};
            const int probe = ::socket(AF_UNIX, SOCK_SEQPACKET | SOCK_CLOEXEC, 0);
            const bool live =
                probe >= 0 && ::connect(probe, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0;
            if (probe >= 0)
                ::close(probe);
            replaced = !live && ::lstat(address.sun_path, &info) == 0 && S_ISSOCK(info.st_mode) &&
                       info.st_uid == ::geteuid() && ::unlink(address.sun_path) == 0 && bindTo() == 0;
            if (!replaced)
                errno = EEXIST;
        }
        if (!replaced) {
            const int error = errno;
            ::close(listener);
            errno = error;
            return -1;
        }
    }
    if (::chmod(address.sun_path, 0600) != 0 || ::listen(listener, 1) != 0) {
        const int error = errno;
        ::unlink(address.sun_path);
        ::close(listener);
        errno = error;
        return -1;
    }
    return listener;
}

int AcceptPipeClient(int listener, int milliseconds, uid_t clientUid)
{
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(milliseconds);
    for (;;) {
        const auto left =
            std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now()).count();
        if (left <= 0) {
            errno = ETIMEDOUT;
            return -1;
        }
        pollfd waiting {listener, POLLIN, 0};
        const int ready = ::poll(&waiting, 1, static_cast<int>(left));
        if (ready < 0 && errno == EINTR)
            continue;
        if (ready < 0)
            return -1;
        if (ready == 0)
            continue;
        const int client = ::accept4(listener, nullptr, nullptr, SOCK_CLOEXEC);
        if (client < 0) {
            if (errno == EINTR || errno == ECONNABORTED || errno == EAGAIN)
                continue;
            return -1;
        }
        uid_t uid = 0;
        if (PeerUid(client, uid) && uid == clientUid)
            return client;
        ::close(client);
    }
}

void ClosePipeListener(int listener, const std::string& name)
{
    if (listener < 0)
        return;
    const std::string path = PipeSocketPath(name);
    if (!path.empty())
        ::unlink(path.c_str());
    ::close(listener);
}

int ConnectPipe(const std::string& name, uid_t serverUid)
{
    sockaddr_un address {};
    if (!SocketAddress(name, address))
        return -1;
    if (!PreparePipeFolder())
        return -1;
    const int client = ::socket(AF_UNIX, SOCK_SEQPACKET | SOCK_CLOEXEC, 0);
    if (client < 0)
        return -1;
    if (::connect(client, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0) {
        const int error = errno == ECONNREFUSED ? ENOENT : errno;
        ::close(client);
        errno = error;
        return -1;
    }
    uid_t uid = 0;
    if (!PeerUid(client, uid) || uid != serverUid) {
        ::close(client);
        errno = EPERM;
        return -1;
    }
    return client;
}

bool SendPipeMessage(int socket, const void* data, size_t size)
{
    for (;;) {
        const ssize_t sent = ::send(socket, data, size, MSG_NOSIGNAL);
        if (sent >= 0)
            return true;
        if (errno != EINTR)
            return false;
    }
}

ssize_t ReceivePipeMessage(int socket, uint8_t* buffer, bool& truncated)
{
    for (;;) {
        msghdr header {};
        iovec part {buffer, kPipeMessageLimit};
        header.msg_iov = &part;
        header.msg_iovlen = 1;
        const ssize_t received = ::recvmsg(socket, &header, MSG_CMSG_CLOEXEC);
        if (received < 0 && errno == EINTR)
            continue;
        truncated = received >= 0 && (header.msg_flags & MSG_TRUNC) != 0;
        return received;
    }
}

} // namespace qelwin
