// The card manager's side of an update: configures the upgrade library for
// this program and its distribution, asks the update service, fetches the
// control files, reads versions.xml and hands the installer to the
// maintenance program.
#pragma once

#include "VersionsXml.h"

#include <QString>
#include <QUrl>

#include <memory>

struct UpdateFileList;

class QelUpdate {
public:
    QelUpdate();
    virtual ~QelUpdate();
    QelUpdate(const QelUpdate&) = delete;
    QelUpdate& operator=(const QelUpdate&) = delete;

    // True when the flags below are valid; the library stays open only when
    // an update is needed.
    bool PrepareUpdate();
    bool DownloadControlFiles();
    // Also refuses an address that is not HTTPS (for "devcl" plain HTTP as
    // well), which Qt would otherwise fetch whatever its scheme.
    bool FindUrl();
    bool LoadVersionsXml();
    // Also refuses an entry whose files would not all come over HTTPS (the
    // local development environment excepted) or whose dependency repeats
    // the installer's file name.
    bool SelectInstaller();
    bool CheckNewVersionAgainstVersionsXml();
    int GetDownloadCount() const;
    // -1: versions.xml; 0: the installer; then the dependencies.
    QUrl GetDownloadedUrl(int index) const;
    // The download folder and the URL's last path segment; empty when that
    // segment is no plain file name.
    QString GetDownloadedFilePath(int index) const;
    bool ExecuteUpdate();
    void AbortUpdate();

    bool needToUpdate() const { return needToUpdate_; }
    bool updateBusy() const { return updateBusy_; }
    bool terminateApp() const { return terminateApp_; }
    QString currentVersion() const { return currentVersion_; }
    QString newVersion() const { return newVersion_; }

private:
    void reportError(int code, const char* label);

    bool needToUpdate_ = false;
    bool updateBusy_ = false;
    bool terminateApp_ = false;
    QString downloadFolder_;
    QString msiMethod_;
    QString msiParameters_;
    QUrl versionsXmlUrl_;
    QString currentVersion_;
    QString newVersion_;
    VersionsXml versions_;
    std::unique_ptr<UpdateFileList> fileList_;
    std::vector<uint32_t> remoteVersion_;
    // "QEL_ENV", read when the update is made.
    QString environment_;
};

// The update service of an environment ("test", "dev", "devcl", else the
// production one): "https://<host>/cgi-bin/upgradeapp.cgi", for "devcl"
// "http://<host>:8080/cgi-bin/upgradeapp.cgi". The hosts are the settings
// "Update/HostProduction", "Update/HostTest", "Update/HostDevelopment" and
// "Update/HostLocal" of Tarnel.ini.
QString updateEndpoint(const QString& environment);
// "<ProgramData>/Qel Tarnel/update".
QString updateFolder();
// Writes the upgrade library's log (emptying it) into the card manager's
// log, at Error or at Debug.
void dumpLibraryLog(bool isError);
