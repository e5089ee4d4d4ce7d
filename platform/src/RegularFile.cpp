#include "platform/RegularFile.h"

#include <fcntl.h>
#include <unistd.h>

namespace qelwin {

int OpenRegularFile(const std::string& path, struct stat* info)
{
    return OpenRegularFile(path, O_RDONLY, info);
}

int OpenRegularFile(const std::string& path, int flags, struct stat* info)
{
    int fd = open(path.c_str(), flags | O_CLOEXEC | O_NONBLOCK | O_NOCTTY, 0644);
    if (fd < 0)
        return -1;
    struct stat status {};
    int error = 0;
    if (fstat(fd, &status) != 0)
        error = errno;
    else if (!S_ISREG(status.st_mode))
        error = kNotRegularFile;
    if (error != 0) {
        close(fd);
        errno = error;
        return -1;
    }
    // Reads and writes of a regular file do not block anyway; later calls
    // see the usual flags.
    fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) & ~O_NONBLOCK);
    if (info)
        *info = status;
    return fd;
}

} // namespace qelwin
