/*
 * Collects the texts that identify an installation, three registry values with built-in defaults
 * plus the program version, and formats them as one line. distributionValues fixes the order of
 * the list and distributionText reads it by position, so the two must change together. The version
 * functions read QCoreApplication's version, which must be set before they are called.
 */
#include "cardmanager/Distribution.h"

#include "cardmanager/RegistryText.h"
#include "platform/WindowsVersion.h"

#include <QCoreApplication>


namespace {

// A value of HKEY_LOCAL_MACHINE\SOFTWARE\Qel\Tarnel, 64-bit view, trimmed.
QString tarnelValue(const char* name, const QString& defaultValue)
{
    QString text;
    if (!readRegistryText(qelwin::HKEY_LOCAL_MACHINE, "SOFTWARE\\Qel\\Tarnel", qelwin::KEY_WOW64_64KEY, name, text))
        return defaultValue;
    // A value that exists but is blank comes back empty; the default stands in only when the read
    // fails.
    return text.trimmed();
}

} // namespace

QStringList distributionValues()
{
    return {tarnelValue("QEL_VAR", QStringLiteral("qel")), tarnelValue("QEL_ENV", QStringLiteral("prod")),
            tarnelValue("QEL_DIST", QStringLiteral("qel")), programVersionText()};
}

QString distributionText(const QStringList& values)
{
    return QStringLiteral("QEL_VAR='%1', QEL_ENV='%2', QEL_DIST='%3', VER='%4'")
        .arg(values.value(0), values.value(1), values.value(2), values.value(3));
}

QString programVersionText()
{
    QStringList parts = QCoreApplication::applicationVersion().split(QLatin1Char('.'));
    while (parts.size() > 3)
        parts.removeLast();
    return parts.join(QLatin1Char('.'));
}

QVector<unsigned> programVersionNumbers()
{
    const QStringList parts = QCoreApplication::applicationVersion().split(QLatin1Char('.'));
    // Always four numbers: missing or non-numeric parts are 0, so 1.2.x gives 1, 2, 0, 0.
    QVector<unsigned> numbers(4, 0);
    for (int i = 0; i < 4 && i < parts.size(); ++i) {
        bool ok = false;
        const unsigned value = parts[i].toUInt(&ok, 10);
        numbers[i] = ok ? value : 0;
    }
    return numbers;
}

bool isWindows10OrLater() { return qelwin::CurrentWindowsVersion().major >= 10; }
