/*
 * Creates the folder first and then checks what is really there, so new and existing folders pass
 * the same tests.
 */
#include "PrivateFolder.h"

#include <common/QelLog.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <cerrno>

#include <sys/stat.h>
#include <unistd.h>

bool makePrivateFolder(const QString& path)
{
    const QByteArray name = QFile::encodeName(path);
    QDir().mkpath(QFileInfo(path).absolutePath());
    // EEXIST is no failure yet: the checks below decide about what exists.
    if (::mkdir(name.constData(), 0700) != 0 && errno != EEXIST) {
        QelLog::LogError() << "QelUpdate::PrepareUpdate() Cannot create the folder '" << path.toStdString() << "'.";
        return false;
    }
    struct stat info {};
    if (::lstat(name.constData(), &info) != 0 || !S_ISDIR(info.st_mode) || info.st_uid != ::geteuid()) {
        QelLog::LogError() << "QelUpdate::PrepareUpdate() The folder '" << path.toStdString()
                           << "' is not a folder of this user.";
        return false;
    }
    // Mode 0755 leaves 055 under the mask and is changed; 0700 leaves 0 and needs no chmod.
    if ((info.st_mode & 077) != 0 && ::chmod(name.constData(), 0700) != 0) {
        QelLog::LogError() << "QelUpdate::PrepareUpdate() Cannot make the folder '" << path.toStdString()
                           << "' owner-only.";
        return false;
    }
    return true;
}
