// Tarnel.ini as the card manager reads and writes it: the drivers' ini rules
// on reading (case-insensitive names, first occurrence wins, trimmed values
// without one pair of matching quotes), and writes that replace only the
// lines of the changed keys, so comments, order and every other key stay as
// they were. Changes are merged into the file as it is at write time.
#pragma once

#include <QByteArray>
#include <QList>
#include <QString>
#include <QVariant>

class TarnelIniFile {
public:
    explicit TarnelIniFile(const QString& path);
    ~TarnelIniFile(); // writes pending changes

    const QString& path() const { return path_; }
    // "Section/Key"; an invalid QVariant when absent.
    QVariant value(const QString& key) const;
    void setValue(const QString& key, const QVariant& value);
    // Writes pending changes; false when the file could not be written.
    bool sync();

    // The value as the drivers' reader returns it; text when it is UTF-8,
    // else the bytes.
    static QVariant lookup(const QByteArray& text, const QByteArray& section, const QByteArray& key);
    // The text with `key` of `section` set to `value`.
    static QByteArray apply(const QByteArray& text, const QByteArray& section, const QByteArray& key,
                            const QVariant& value);

private:
    QString path_;
    QByteArray text_;
    QList<QPair<QString, QVariant>> pending_;
};
