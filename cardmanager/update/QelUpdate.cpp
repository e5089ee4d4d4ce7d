/*
 * Drives one update through the QELUPGR library, one step per method. PrepareUpdate configures the
 * library and asks for a newer version, DownloadControlFiles gets the address of versions.xml, and
 * LoadVersionsXml and SelectInstaller pick the entry for the current version. The getters then
 * give addresses and local paths by index: below 0 for versions.xml, 0 for the installer, higher
 * for its dependencies. ExecuteUpdate runs the installer at last. The library stays open between
 * the steps, and the step that ends the update or fails in it closes it.
 */
#include "QelUpdate.h"

#include "PrivateFolder.h"

#include "cardmanager/Distribution.h"
#include "cardmanager/RegistryText.h"
#include "cardmanager/Settings.h"

#include <common/LoggedUrl.h>
#include <common/QelLog.h>
#include <platform/Folders.h>
#include <platform/Registry.h>
#include <upgrade/ServerPath.h>
#include <upgrade/UpgradeApi.h>

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>

namespace {

std::string Std(const QString& text)
{
    return text.toStdString();
}

// The upgrade library's language from the registry's language id.
int LibraryLanguage(int languageId)
{
    // Only the low ten bits choose the language: 1029 & 0x3FF is 5 and gives 0, 1051 gives 27 and
    // so 1, while 1033 gives 9 and falls to 2.
    switch (languageId & 0x3FF) {
    case 5: return 0;
    case 27: return 1;
    default: return 2;
    }
}

// Falls back to 1033 when the value is missing or is no number.
int RegistryLanguage()
{
    QString text;
    if (!readRegistryText(qelwin::HKEY_LOCAL_MACHINE, "SOFTWARE\\Qel\\Tarnel", qelwin::KEY_WOW64_64KEY, "QEL_LANG",
                          text))
        return 1033;
    bool ok = false;
    // Base 0 takes the base from the prefix, so "1029" and "0x405" both read as 1029.
    const int value = text.trimmed().toInt(&ok, 0);
    return ok ? value : 1033;
}

// The update's files come over HTTPS; the local development server of
// "devcl" speaks plain HTTP.
bool IsDownloadAddress(const QUrl& url, const QString& environment)
{
    return url.scheme() == QLatin1String("https") ||
           (environment == QLatin1String("devcl") && url.scheme() == QLatin1String("http"));
}

} // namespace

QString updateFolder()
{
    return QString::fromStdString(qelwin::ProgramDataFolder()) + QStringLiteral("/Qel Tarnel/update");
}

// The settings can replace the host only; scheme and path are fixed for each environment. An
// environment that is none of the known names, the empty one included, gets the production server.
QString updateEndpoint(const QString& environment)
{
    Settings settings;
    if (environment == QLatin1String("devcl"))
        return QStringLiteral("http://%1:8080/cgi-bin/upgradeapp.cgi")
            .arg(settings.value(QStringLiteral("Update/HostLocal"), QStringLiteral("localhost")).toString());
    const char* key = environment == QLatin1String("test")  ? "Update/HostTest"
                      : environment == QLatin1String("dev") ? "Update/HostDevelopment"
                                                            : "Update/HostProduction";
    const char* host = environment == QLatin1String("test")  ? "upgrade-test.qel.cz"
                       : environment == QLatin1String("dev") ? "upgrade-dev.qel.cz"
                                                             : "upgrade.qel.cz";
    return QStringLiteral("https://%1/cgi-bin/upgradeapp.cgi")
        .arg(settings.value(QLatin1String(key), QLatin1String(host)).toString());
}

// Copies the library's own log into the program's log, line by line and without empty lines, at
// error level after a failure and at debug level otherwise.
void dumpLibraryLog(bool isError)
{
    auto line = [isError](const std::string& text) {
        if (isError)
            QelLog::LogError() << text;
        else
            QelLog::LogDebug() << text;
    };
    line("--- BEGIN qel_update_klient log ---");
    std::wstring text;
    QELUPGR_GetLog(&text, 1);
    for (const QString& part : QString::fromStdWString(text).split(QLatin1Char('\n'), Qt::SkipEmptyParts))
        line("..." + Std(part));
    line("--- END qel_update_klient log ---");
}

// value(1) yields an empty string when the list is too short, where an index would be out of
// range. PrepareUpdate reads the environment again.
QelUpdate::QelUpdate()
    : downloadFolder_(updateFolder() + QStringLiteral("/down")), fileList_(new UpdateFileList()),
      environment_(distributionValues().value(1))
{
}

QelUpdate::~QelUpdate() = default;

// True has three meanings: the server's repository is being updated (updateBusy_), there is
// nothing to update, or an update is waiting (needToUpdate_). Only in the last case does the
// library stay open for the next steps, so callers must look at the flags before they go on.
bool QelUpdate::PrepareUpdate()
{
    if (int32_t code = QELUPGR_SetLogLevel(3); code != 0) {
        QelLog::LogError() << "QELUPGR_SetLogLevel() ERROR " << code;
        return false;
    }
    const QStringList values = distributionValues();
    environment_ = values.value(1);
    QelLog::LogInfo() << "QelUpdate::PrepareUpdate() Using '" << Std(environment_) << "' environment";
    const int languageId = RegistryLanguage();
    const int language = LibraryLanguage(languageId);
    const QString folder = updateFolder();
    const QString program = folder + QStringLiteral("/empty");
    Config config;
    config.setAddress(Std(updateEndpoint(environment_)));
    config.setAgentName(L"QEL_UPGRADE");
    config.setClientApp("QelTarnel");
    config.setDistroID(values.value(2).toUtf8().toStdString());
    config.setProgramPath(program.toStdWString());
    config.setDownloadPath(downloadFolder_.toStdWString());
    config.setDllPath(program.toStdWString());
    config.setRelaxNGPath(Std(QCoreApplication::applicationDirPath() + QStringLiteral("/update")));
    config.setLogFilename((folder + QStringLiteral("/updatelog.txt")).toStdWString());
    config.setLang(static_cast<Jazyk>(language));
    const QVector<unsigned> numbers = programVersionNumbers();
    config.setVersion(std::vector<uint32_t>(numbers.begin(), numbers.end()));
    QelLog::LogInfo() << "QELUPGR  LANG registry=" << languageId << " qel_upgrade=" << language;
    // The folders the library works in: the empty program folder and the
    // download folder, owner-only, in an owner-only folder of their own.
    for (const QString& path : {folder, program, downloadFolder_}) {
        // The order of the list matters: the common folder comes first, since as a mere parent of
        // the others it would be made with the usual mode. All three must be ready before the
        // library is given its configuration.
        if (!makePrivateFolder(path))
            return false;
    }
    if (int32_t code = QELUPGR_LoadConfiguration(config); code != 0) {
        QelLog::LogError() << "QELUPGR_LoadConfiguration() ERROR " << code;
        dumpLibraryLog(true);
        return false;
    }
    if (int32_t code = QELUPGR_Init(1); code != 0) {
        QelLog::LogError() << "QELUPGR_Init() ERROR " << code;
        dumpLibraryLog(true);
        return false;
    }
    int32_t flag = 0;
    remoteVersion_.clear();
    const int32_t code = QELUPGR_CheckUpdates(fileList_.get(), &remoteVersion_, &flag);
    needToUpdate_ = flag != 0;
    // No failure, only a "try later": the library is closed and the version texts keep their
    // earlier values, so updateBusy_ has to be checked before they are used.
    if (code == QELUPGR_ERR_REPO_UPDATE) {
        QelLog::LogInfo() << "QELUPGR_CheckUpdates() QELUPGR_ERR_REPO_UPDATE";
        dumpLibraryLog(false);
        QELUPGR_Close();
        updateBusy_ = true;
        return true;
    }
    // The versions are filled in before the code is checked, so they are set even when the check
    // for updates fails.
    currentVersion_ = values.value(3);
    QStringList parts;
    for (uint32_t part : remoteVersion_)
        parts << QString::number(part);
    newVersion_ = parts.join(QLatin1Char('.'));
    updateBusy_ = false;
    if (code != 0) {
        reportError(code, "QELUPGR_CheckUpdates()");
        return false;
    }
    QelLog::LogDebug() << "QELUPGR_CheckUpdates() needToUpdate=" << flag << " version=" << Std(currentVersion_);
    if (!needToUpdate_) {
        dumpLibraryLog(false);
        QELUPGR_Close();
    }
    return true;
}

// Needs the library open from PrepareUpdate. On success it stays open for ExecuteUpdate; both
// failures close it.
bool QelUpdate::DownloadControlFiles()
{
    QelLog::LogDebug() << "QelUpdate::DownloadControlFiles";
    if (int32_t code = QELUPGR_DownloadUpdatesSingly(fileList_.get(), 1); code != 0) {
        reportError(code, "QELUPGR_DownloadUpdatesSingly()");
        return false;
    }
    if (FindUrl())
        return true;
    QelLog::LogError() << "QELUPGR_DownloadControlFiles() failed to find the URL of 'versions.xml' file.";
    QELUPGR_Close();
    return false;
}

// Takes the address of versions.xml from a small file in the download folder, which must be there
// after the control download. The address is stored only once it has passed every check, so a
// failure leaves the earlier one.
bool QelUpdate::FindUrl()
{
    const QString path = downloadFolder_ + QStringLiteral("/update/._QEL_UPGRADE_url");
    if (!QFileInfo::exists(path)) {
        QelLog::LogError() << "QELUPGR_FindUrl() File '" << Std(path) << "' does not exist.";
        return false;
    }
    QFile file(path);
    // Stays empty both when the file cannot be opened and when it holds nothing, so one check
    // covers the two. The read is limited to 64 KiB, far more than an address needs.
    QByteArray bytes;
    if (file.open(QIODevice::ReadOnly))
        bytes = file.read(64 * 1024);
    if (bytes.isEmpty()) {
        QelLog::LogError() << "QELUPGR_FindUrl() Cannot read file '" << Std(path) << "'.";
        return false;
    }
    const QString text = QString::fromUtf8(bytes).trimmed();
    const QUrl url(text, QUrl::TolerantMode);
    // A file of blanks alone gets past the check for empty bytes and is caught here, after the
    // trimming.
    if (!url.isValid() || text.isEmpty()) {
        QelLog::LogError() << "QELUPGR_FindUrl() The URL '" << qelstd::LoggedUrl(Std(text)) << "' is not valid.";
        return false;
    }
    if (!IsDownloadAddress(url, environment_)) {
        QelLog::LogError() << "QELUPGR_FindUrl() The URL '" << qelstd::LoggedUrl(Std(text)) << "' is not an HTTPS address.";
        return false;
    }
    versionsXmlUrl_ = url;
    QelLog::LogInfo() << "QELUPGR_FindUrl() URL: '" << qelstd::LoggedUrl(Std(text)) << "'";
    return true;
}

// versions.xml must already lie under the path that index -1 gives, which depends on the address
// FindUrl stored.
bool QelUpdate::LoadVersionsXml()
{
    versions_ = VersionsXml::NewFromFile(GetDownloadedFilePath(-1));
    return versions_.isValid();
}

// Needs a loaded versions.xml and the current version from PrepareUpdate. The installer's method
// and parameters are taken over only after every address of the entry has passed, so a refused
// entry changes neither.
bool QelUpdate::SelectInstaller()
{
    versions_.SelectVersion(currentVersion_);
    const VersionEntry* entry = versions_.selectedEntry();
    if (!entry)
        return false;
    const QString installer = GetDownloadedFilePath(0);
    for (int i = 0; i < entry->urls.size(); ++i) {
        const QUrl& url = entry->urls[i];
        if (!IsDownloadAddress(url, environment_)) {
            QelLog::LogError() << "QelUpdate::SelectInstaller() The URL '" << qelstd::LoggedUrl(Std(url.toString()))
                               << "' is not an HTTPS address.";
            return false;
        }
        // Only the last part of an address names the local file: "x/setup.msi" and "y/setup.msi"
        // would both be stored as setup.msi. A dependency could then take the installer's place
        // and be run by ExecuteUpdate.
        if (i > 0 && GetDownloadedFilePath(i) == installer) {
            QelLog::LogError() << "QelUpdate::SelectInstaller() The dependency '" << qelstd::LoggedUrl(Std(url.toString()))
                               << "' has the installer's file name.";
            return false;
        }
    }
    msiMethod_ = entry->msiMethod;
    msiParameters_ = entry->msiParameters;
    return true;
}

// Without a selected entry there is nothing to compare and the answer is true. Otherwise the texts
// must be equal to the letter: "3.1" and "3.1.0" count as different versions.
bool QelUpdate::CheckNewVersionAgainstVersionsXml()
{
    const VersionEntry* entry = versions_.isValid() ? versions_.selectedEntry() : nullptr;
    if (!entry)
        return true;
    QelLog::LogInfo() << "QelUpdate::CheckNewVersionAgainstVersionsXml() xml='" << Std(entry->newVersion) << "' qel='"
                      << Std(newVersion_) << "'";
    if (entry->newVersion == newVersion_)
        return true;
    QelLog::LogError() << "QelUpdate::CheckNewVersionAgainstVersionsXml() Missconfigured web server. New version from "
                          "versions.xml '"
                       << Std(entry->newVersion)
                       << "' is not equal to the new version number from Qel update server '" << Std(newVersion_)
                       << "'";
    return false;
}

// Counts the installer together with its dependencies, so valid indexes run from 0 to one less;
// versions.xml at -1 is not included.
int QelUpdate::GetDownloadCount() const
{
    const VersionEntry* entry = versions_.isValid() ? versions_.selectedEntry() : nullptr;
    if (!entry) {
        QelLog::LogError() << "QelUpdate::GetDownloadCount. Internal Error. Invalid state. ";
        return 0;
    }
    return entry->urls.size();
}

// An index past the entry's list, or no selected entry, is logged and gives an empty address, from
// which GetDownloadedFilePath makes an empty path.
QUrl QelUpdate::GetDownloadedUrl(int index) const
{
    if (index < 0)
        return versionsXmlUrl_;
    const VersionEntry* entry = versions_.isValid() ? versions_.selectedEntry() : nullptr;
    if (entry && index < entry->urls.size())
        return entry->urls[index];
    QelLog::LogError() << "QelUpdate::GetDownloadedUrl. Internal Error. Invalid state. Index " << index;
    return QUrl();
}

QString QelUpdate::GetDownloadedFilePath(int index) const
{
    // The last segment of the path as sent, then decoded: an encoded "/"
    // or backslash stays inside the name and refuses it.
    const QString encoded = GetDownloadedUrl(index).path(QUrl::FullyEncoded);
    // With "down/a%2Fb.msi" the last segment is "a%2Fb.msi", which decodes to "a/b.msi" and is
    // refused below. Decoding before the cut would have let it through as "b.msi".
    const QString name = QUrl::fromPercentEncoding(encoded.mid(encoded.lastIndexOf(QLatin1Char('/')) + 1).toUtf8());
    // One part of a service path: no "/" in it, and the service's rule for
    // its parts (not empty, ".", ".." nor with a backslash).
    if (name.contains(QLatin1Char('/')) || name.contains(QChar(0)) || !IsSafeServerPath(name.toStdWString(), false))
        return QString();
    return downloadFolder_ + QLatin1Char('/') + name;
}

// Runs the file at index 0 with the method and parameters SelectInstaller stored, so that step
// must have succeeded and the library must still be open. Every way out closes the library.
bool QelUpdate::ExecuteUpdate()
{
    QelLog::LogDebug() << "QelUpdate::ExecuteUpdate() BEGIN";
    const QString installer = GetDownloadedFilePath(0);
    QelLog::LogDebug() << "QELUPGR_RunExternalInstallerUsingIM env=0 msi='" << Std(installer) << "' msimethod='"
                       << Std(msiMethod_) << "' msipar='" << Std(msiParameters_) << "', timeout=42s";
    const int32_t code = QELUPGR_RunExternalInstallerUsingIM(0, installer.toStdWString().c_str(),
                                                             msiMethod_.toStdWString().c_str(),
                                                             msiParameters_.toStdWString().c_str(), 42);
    // Set on each run, so an earlier result does not linger. The terminate code counts as success:
    // the method returns true and this flag carries the request to end the program.
    terminateApp_ = code == QELUPGR_TERMINATE_APP;
    if (code == QELUPGR_TERMINATE_APP) {
        QelLog::LogInfo() << "QELUPGR_RunExternalInstallerUsingIM() END, OK - QELUPGR_TERMINATE_APP";
        dumpLibraryLog(false);
        QELUPGR_Close();
        return true;
    }
    if (code != 0) {
        reportError(code, "QELUPGR_DoUpdate()");
        return false;
    }
    QelLog::LogDebug() << "QELUPGR_DoUpdate() OK";
    dumpLibraryLog(false);
    QELUPGR_Close();
    QelLog::LogDebug() << "QelUpdate::ExecuteUpdate() END";
    return true;
}

// Ends an update part way by the same path as a failure, with code 0, so the library's log is kept
// at error level and the library is closed.
void QelUpdate::AbortUpdate()
{
    reportError(0, "QELUPGR_AbortUpdate()");
}

// The common end of a failed step. The server's message and the library's log are fetched before
// QELUPGR_Close, while the library is still open; callers must not go on to a further step
// afterwards.
void QelUpdate::reportError(int code, const char* label)
{
    const wchar_t* serverError = nullptr;
    QELUPGR_GetLastServerError(&serverError);
    // The message may stay null, and a wstring must not be built from a null pointer.
    QelLog::LogError() << label << " " << code << " " << std::wstring(serverError ? serverError : L"");
    dumpLibraryLog(true);
    QELUPGR_Close();
}
