#include "DownloadTarget.h"

#include <QFile>

#include <cerrno>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

DownloadTarget::DownloadTarget(const QString& path) : path_(path) {}

DownloadTarget::~DownloadTarget() { discard(); }

bool DownloadTarget::open()
{
    discard();
    if (path_.isEmpty())
        return false;
    const QByteArray part = QFile::encodeName(partPath());
    // What an earlier run left (a part, or anything planted under its name)
    // goes first: unlink removes a link itself, not what it names.
    struct stat info {};
    if (::lstat(part.constData(), &info) == 0 && !S_ISDIR(info.st_mode))
        ::unlink(part.constData());
    fd_ = ::open(part.constData(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    written_ = 0;
    return fd_ >= 0;
}

bool DownloadTarget::write(const char* data, qint64 size)
{
    if (fd_ < 0)
        return false;
    while (size > 0) {
        const ssize_t n = ::write(fd_, data, static_cast<size_t>(size));
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return false;
        data += n;
        size -= n;
        written_ += n;
    }
    return true;
}

bool DownloadTarget::commit()
{
    if (fd_ < 0)
        return false;
    const bool flushed = ::fsync(fd_) == 0;
    const bool closed = ::close(fd_) == 0;
    fd_ = -1;
    const QByteArray part = QFile::encodeName(partPath());
    const QByteArray target = QFile::encodeName(path_);
    struct stat info {};
    const bool replaceable = ::lstat(target.constData(), &info) != 0 ? errno == ENOENT : S_ISREG(info.st_mode);
    // rename replaces a name: a link put there after the check is replaced
    // itself, what it names stays untouched.
    if (!flushed || !closed || !replaceable || ::rename(part.constData(), target.constData()) != 0) {
        ::unlink(part.constData());
        return false;
    }
    return true;
}

void DownloadTarget::discard()
{
    if (fd_ < 0)
        return;
    ::close(fd_);
    fd_ = -1;
    ::unlink(QFile::encodeName(partPath()).constData());
}
