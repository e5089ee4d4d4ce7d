#include "VersionsXml.h"

#include <common/LoggedUrl.h>
#include <common/QelLog.h>

#include <QDomDocument>
#include <QFile>

#include <stdexcept>

namespace {

struct Invalid : std::runtime_error {
    Invalid() : std::runtime_error("versions.xml") {}
};

QDomNodeList Named(const QDomElement& parent, const char* name)
{
    return parent.elementsByTagName(QLatin1String(name));
}

void Log(const QString& text)
{
    QelLog::LogError() << text.toStdString();
}

void RequireCount(const QDomNodeList& list, const char* name, bool atMostOne)
{
    const int count = list.count();
    if (atMostOne ? count > 1 : count != 1) {
        Log(QStringLiteral("There must be %1 <%2> elements in each <Version>. Is %3.")
                .arg(QLatin1String(atMostOne ? "at most one" : "exactly one"), QLatin1String(name))
                .arg(count));
        throw Invalid();
    }
}

QString Text(const QDomNode& node)
{
    return node.toElement().text().trimmed();
}

void AddUrl(VersionEntry& entry, const QString& raw)
{
    const QString text = raw.trimmed();
    const QUrl url(text, QUrl::TolerantMode);
    if (!url.isValid() || text.isEmpty()) {
        QelLog::LogError() << "VersionsXml::AddUrlFilePair The URL '" << qelstd::LoggedUrl(text.toStdString())
                           << "' is not valid.";
        throw Invalid();
    }
    entry.urls.append(url);
}

} // namespace

VersionsXml VersionsXml::NewFromFile(const QString& path)
{
    QelLog::LogDebug() << "VersionsXml::NewFromFile";
    try {
        QFile file(path);
        if (!file.open(QIODevice::ReadOnly)) {
            Log(QStringLiteral("Failed to open file '%1'").arg(path));
            return VersionsXml();
        }
        if (file.size() > kMaxFileSize) {
            Log(QStringLiteral("The file '%1' is larger than %2 bytes.").arg(path).arg(kMaxFileSize));
            return VersionsXml();
        }
        QDomDocument document;
        QString message;
        int line = 0, column = 0;
        if (!document.setContent(&file, false, &message, &line, &column)) {
            Log(QStringLiteral("Failed to parse XML file 'versions.xml' err: '%1' %2/%3").arg(message).arg(line).arg(column));
            return VersionsXml();
        }
        VersionsXml result;
        const QDomNodeList versions = document.documentElement().elementsByTagName(QStringLiteral("Version"));
        for (int i = 0; i < versions.count(); ++i) {
            const QDomElement version = versions.at(i).toElement();
            VersionEntry entry;
            const QDomNodeList newVersion = Named(version, "NewVersion");
            RequireCount(newVersion, "NewVersion", false);
            entry.newVersion = Text(newVersion.at(0));
            const QDomNodeList oldVersion = Named(version, "OldVersion");
            if (!oldVersion.isEmpty()) {
                entry.oldVersion = Text(oldVersion.at(0));
            } else if (result.defaultIndex >= 0) {
                Log(QStringLiteral("Too many default versions (without <OldVersion>)."));
                return VersionsXml();
            } else {
                result.defaultIndex = i;
            }
            const QDomNodeList msiUrl = Named(version, "MsiUrl");
            RequireCount(msiUrl, "MsiUrl", false);
            AddUrl(entry, msiUrl.at(0).toElement().text());
            const QDomNodeList msiMethod = Named(version, "MsiMethod");
            RequireCount(msiMethod, "MsiMethod", false);
            entry.msiMethod = Text(msiMethod.at(0));
            const QDomNodeList msiParameters = Named(version, "MsiParameters");
            RequireCount(msiParameters, "MsiParameters", true);
            if (!msiParameters.isEmpty())
                entry.msiParameters = Text(msiParameters.at(0));
            const QDomNodeList dependencies = Named(version, "DependencyUrl");
            for (int d = 0; d < dependencies.count(); ++d)
                AddUrl(entry, dependencies.at(d).toElement().text());
            result.entries.append(entry);
        }
        result.valid = true;
        return result;
    } catch (const Invalid&) {
        return VersionsXml();
    } catch (...) {
        Log(QStringLiteral("Unkwnown exception."));
        return VersionsXml();
    }
}

void VersionsXml::SelectVersion(const QString& installedVersion)
{
    selectedIndex = defaultIndex;
    for (int i = 0; i < entries.size(); ++i) {
        if (entries[i].oldVersion == installedVersion) {
            selectedIndex = i;
            break;
        }
    }
    QelLog::LogDebug() << QStringLiteral("VersionsXml::SelectVersion('%1') -> %2, default=%3.")
                              .arg(installedVersion)
                              .arg(selectedIndex)
                              .arg(defaultIndex)
                              .toStdString();
}

const VersionEntry* VersionsXml::selectedEntry() const
{
    return selectedIndex >= 0 && selectedIndex < entries.size() ? &entries[selectedIndex] : nullptr;
}
