// A file of the update's download folder written as it arrives: the bytes
// go to a new owner-only file beside it (the one file replacement of
// platform/ReplacingFile.h), which is put in the target's place once it is
// whole. A target that is there and is no regular file (a planted link) is
// refused.
#pragma once

#include <QString>
#include <QtGlobal>

#include <memory>

namespace qelwin {
class ReplacingFile;
}

class DownloadTarget {
public:
    explicit DownloadTarget(const QString& path);
    // Removes a new file that was not committed.
    ~DownloadTarget();
    DownloadTarget(const DownloadTarget&) = delete;
    DownloadTarget& operator=(const DownloadTarget&) = delete;

    // False (with nothing made) for an empty path or a file that cannot be
    // made.
    bool open();
    bool write(const char* data, qint64 size);
    qint64 written() const { return written_; }
    // Puts the whole file in the target's place; false (the new file
    // removed) when that fails or the target is no regular file.
    bool commit();
    void discard();

    QString path() const { return path_; }

private:
    QString path_;
    std::unique_ptr<qelwin::ReplacingFile> file_;
    qint64 written_ = 0;
};
