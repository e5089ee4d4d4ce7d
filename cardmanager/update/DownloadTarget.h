// A file of the update's download folder written as it arrives: the bytes
// go to "<target>.part" beside it, made anew (never through a link that is
// there already) and owner-only, and the part is renamed over the target
// once it is whole. A target that is there and is no regular file (a
// planted link) is refused.
#pragma once

#include <QString>
#include <QtGlobal>

class DownloadTarget {
public:
    explicit DownloadTarget(const QString& path);
    // Removes a part that was not committed.
    ~DownloadTarget();
    DownloadTarget(const DownloadTarget&) = delete;
    DownloadTarget& operator=(const DownloadTarget&) = delete;

    // False (with nothing made) for an empty path or a part that cannot be
    // made.
    bool open();
    bool write(const char* data, qint64 size);
    qint64 written() const { return written_; }
    // Closes the part and renames it over the target; false (the part
    // removed) when that fails or the target is no regular file.
    bool commit();
    void discard();

    QString path() const { return path_; }
    QString partPath() const { return path_ + QStringLiteral(".part"); }

private:
    QString path_;
    int fd_ = -1;
    qint64 written_ = 0;
};
