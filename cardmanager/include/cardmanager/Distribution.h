// The distribution values and the program version that the start of the
// program logs and the update check and the About window use.
#pragma once

#include <QString>
#include <QStringList>
#include <QVector>

// "QEL_VAR", "QEL_ENV" and "QEL_DIST" under HKEY_LOCAL_MACHINE
// "SOFTWARE\Qel\Tarnel" (64-bit view, trimmed; defaults "qel", "prod",
// "qel"), then programVersionText().
QStringList distributionValues();
// "QEL_VAR='%1', QEL_ENV='%2', QEL_DIST='%3', VER='%4'".
QString distributionText(const QStringList& values);
// The application version cut to its first three dot-separated parts.
QString programVersionText();
// The first four parts of the application version as numbers (0 for a part
// that is missing or not a number).
QVector<unsigned> programVersionNumbers();
// The system's version test (the platform's stand-in on Linux).
bool isWindows10OrLater();
