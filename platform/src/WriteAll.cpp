/*
 * Writes a whole buffer to a file descriptor or socket, repeating short writes until nothing is
 * left.
 */
#include "platform/WriteAll.h"

#include <cerrno>
#include <sys/socket.h>
#include <unistd.h>

namespace qelwin {
namespace {

ssize_t WriteSome(int fd, const char* data, size_t size)
{
    return write(fd, data, size);
}

ssize_t SendSome(int fd, const char* data, size_t size)
{
    // MSG_NOSIGNAL makes a closed peer an EPIPE failure instead of a SIGPIPE that would end the
    // process.
    return send(fd, data, size, MSG_NOSIGNAL);
}

bool Drain(ssize_t (*some)(int, const char*, size_t), int fd, const void* data, size_t size)
{
    const char* bytes = static_cast<const char*>(data);
    size_t done = 0;
    while (done < size) {
        ssize_t n = some(fd, bytes + done, size - done);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return false;
        // Of 10 bytes with 4 taken, the next call gets the last 6.
        done += static_cast<size_t>(n);
    }
    return true;
}

} // namespace

bool WriteAll(int fd, const void* data, size_t size)
{
    return Drain(WriteSome, fd, data, size);
}

bool SendAll(int fd, const void* data, size_t size)
{
    return Drain(SendSome, fd, data, size);
}

} // namespace qelwin
