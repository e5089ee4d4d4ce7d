/*
 * Keeps the unfinished file in file_ from open() until commit() or discard(); outside that span
 * write() and commit() return false. Dropping file_ without a commit removes the new file.
 */
#include "DownloadTarget.h"

#include "platform/ReplacingFile.h"

#include <QFile>

#include <cerrno>

#include <sys/stat.h>

DownloadTarget::DownloadTarget(const QString& path) : path_(path) {}

DownloadTarget::~DownloadTarget() { discard(); }

bool DownloadTarget::open()
{
    // Opening again drops an unfinished file first.
    discard();
    if (path_.isEmpty())
        return false;
    qelwin::ReplaceOptions options;
    options.mode = 0600;
    file_ = std::make_unique<qelwin::ReplacingFile>(QFile::encodeName(path_).toStdString(), options);
    written_ = 0;
    if (!file_->Open()) {
        file_.reset();
        return false;
    }
    return true;
}

bool DownloadTarget::write(const char* data, qint64 size)
{
    if (!file_ || size < 0 || !file_->Write(data, static_cast<size_t>(size)))
        return false;
    // Counts only writes that succeeded.
    written_ += size;
    return true;
}

bool DownloadTarget::commit()
{
    if (!file_)
        return false;
    struct stat info {};
    const QByteArray target = QFile::encodeName(path_);
    // lstat looks at a link itself, so a link is refused as no regular file; a missing target
    // (ENOENT) is fine.
    const bool replaceable = ::lstat(target.constData(), &info) != 0 ? errno == ENOENT : S_ISREG(info.st_mode);
    // The rename replaces a name: a link put there after the check is
    // replaced itself, what it names stays untouched.
    const bool done = replaceable && file_->Commit();
    file_.reset();
    return done;
}

void DownloadTarget::discard() { file_.reset(); }
