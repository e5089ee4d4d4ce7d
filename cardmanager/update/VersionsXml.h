// The update description "versions.xml": which installer brings an
// installed version to the offered one, how the maintenance program runs it
// and which further files it needs.
#pragma once

#include <QList>
#include <QString>
#include <QUrl>

struct VersionEntry {
    QString newVersion;
    QString oldVersion; // empty for the default entry
    QList<QUrl> urls;   // the installer package first, then the dependencies
    QString msiMethod;
    QString msiParameters;
};

class VersionsXml {
public:
    // A larger file is refused before it is read.
    static constexpr qint64 kMaxFileSize = qint64(1) << 20;

    // Reads and checks the file; any failure gives an invalid, empty value.
    static VersionsXml NewFromFile(const QString& path);
    // The entry for the installed version, else the default entry, else none.
    void SelectVersion(const QString& installedVersion);

    bool isValid() const { return valid; }
    int selected() const { return selectedIndex; }
    int defaultEntry() const { return defaultIndex; }
    const QList<VersionEntry>& allEntries() const { return entries; }
    // Null without a selected entry.
    const VersionEntry* selectedEntry() const;

private:
    bool valid = false;
    int selectedIndex = -1;
    int defaultIndex = -1;
    QList<VersionEntry> entries;
};
