#include "TarnelIniFile.h"

#include "common/QelLog.h"
#include "platform/IniFile.h"
#include "platform/FileLock.h"
#include "platform/RegularFile.h"
#include "platform/ReplacingFile.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTextCodec>

#include <cerrno>
#include <unistd.h>

namespace {

using Tarnel::Core::IniFile;

bool isBlank(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\v' || c == '\f'; }

QByteArray trimmed(const QByteArray& text)
{
    int begin = 0;
    int end = text.size();
    while (begin < end && isBlank(text[begin]))
        ++begin;
    while (end > begin && isBlank(text[end - 1]))
        --end;
    return text.mid(begin, end - begin);
}

bool quoted(const QByteArray& value)
{
    return value.size() >= 2 && (value.front() == '"' || value.front() == '\'') && value.back() == value.front();
}

// Where the drivers' reader finds a key: the line of its first occurrence,
// and the line after the last entry of the section's first block.
struct Location {
    int keyStart = -1; // offset of the key's line
    int keyEnd = -1;   // offset just past it (at its '\n' or the end)
    QByteArray value;
    int sectionEnd = -1; // offset where a new entry of the section goes
};

Location locate(const QByteArray& text, const QByteArray& section, const QByteArray& key)
{
    Location where;
    const QByteArray wantSection = section.toLower();
    const QByteArray wantKey = key.toLower();
    bool inSection = false;
    bool inFirstBlock = false;
    size_t entries = 0;
    int pos = 0;
    const int size = std::min<int>(text.size(), static_cast<int>(IniFile::kMaxFileSize));
    while (pos < size && entries < IniFile::kMaxEntries) {
        int eol = text.indexOf('\n', pos);
        if (eol < 0 || eol > size)
            eol = size;
        const int lineStart = pos;
        const QByteArray line =
            trimmed(text.mid(pos, std::min<int>(eol - pos, static_cast<int>(IniFile::kMaxLineLength))));
        pos = eol + 1;
        if (line.isEmpty() || line[0] == ';')
            continue;
        if (line[0] == '[') {
            const int close = line.indexOf(']');
            if (close < 0)
                continue;
            const bool match = trimmed(line.mid(1, close - 1)).toLower() == wantSection;
            inFirstBlock = false;
            if (match && where.sectionEnd < 0) {
                where.sectionEnd = std::min(eol + 1, text.size());
                inFirstBlock = true;
            }
            inSection = match;
            continue;
        }
        const int eq = line.indexOf('=');
        if (eq < 0 || !inSection)
            continue;
        const QByteArray name = trimmed(line.left(eq));
        if (name.isEmpty())
            continue;
        ++entries;
        if (inFirstBlock)
            where.sectionEnd = std::min(eol + 1, text.size());
        if (name.toLower() == wantKey && where.keyStart < 0) {
            where.keyStart = lineStart;
            where.keyEnd = eol;
            QByteArray value = trimmed(line.mid(eq + 1));
            where.value = quoted(value) ? value.mid(1, value.size() - 2) : value;
        }
    }
    return where;
}

QByteArray toRaw(const QVariant& value)
{
    QByteArray raw;
    if (value.type() == QVariant::ByteArray)
        raw = value.toByteArray();
    else if (value.type() == QVariant::Bool)
        raw = value.toBool() ? "1" : "0";
    else
        raw = value.toString().toUtf8();
    // One line per entry: a line break cannot be stored.
    for (char& c : raw)
        if (c == '\n' || c == '\r')
            c = ' ';
    // The reader trims blanks and strips one pair of matching quotes; quote
    // the value when either would change it.
    if (!raw.isEmpty() && (isBlank(raw.front()) || isBlank(raw.back()) || quoted(raw)))
        return '"' + raw + '"';
    return raw;
}

bool splitKey(const QString& key, QByteArray& section, QByteArray& name)
{
    const int slash = key.indexOf(QLatin1Char('/'));
    if (slash <= 0 || slash == key.size() - 1)
        return false;
    section = key.left(slash).toUtf8();
    name = key.mid(slash + 1).toUtf8();
    return !section.contains(']') && !section.contains('\n') && !name.contains('=') && !name.contains('\n') &&
           !name.startsWith('[') && !name.startsWith(';') && trimmed(name) == name && trimmed(section) == section;
}

// Only a regular file is read: a FIFO under the name would block the start.
QByteArray readFile(const QString& path)
{
    const int fd = qelwin::OpenRegularFile(QFile::encodeName(path).toStdString());
    if (fd < 0) {
        if (errno == qelwin::kNotRegularFile)
            QelLog::LogError() << QFile::encodeName(path).toStdString() << " is not a regular file; it is not read";
        return QByteArray();
    }
    QFile file;
    if (!file.open(fd, QIODevice::ReadOnly, QFileDevice::AutoCloseHandle)) {
        ::close(fd);
        return QByteArray();
    }
    return file.readAll();
}

} // namespace

TarnelIniFile::TarnelIniFile(const QString& path) : path_(path), text_(readFile(path)) {}

TarnelIniFile::~TarnelIniFile() { sync(); }

QVariant TarnelIniFile::lookup(const QByteArray& text, const QByteArray& section, const QByteArray& key)
{
    const Location where = locate(text, section, key);
    if (where.keyStart < 0)
        return QVariant();
    QTextCodec::ConverterState state;
    const QString decoded =
        QTextCodec::codecForName("UTF-8")->toUnicode(where.value.constData(), where.value.size(), &state);
    if (state.invalidChars == 0)
        return decoded;
    return where.value;
}

QByteArray TarnelIniFile::apply(const QByteArray& text, const QByteArray& section, const QByteArray& key,
                                const QVariant& value)
{
    const Location where = locate(text, section, key);
    QByteArray out = text;
    if (where.keyStart >= 0) {
        // Keep the key's own spelling and indentation.
        const QByteArray line = out.mid(where.keyStart, where.keyEnd - where.keyStart);
        const int eq = line.indexOf('=');
        QByteArray replacement = line.left(eq + 1) + toRaw(value);
        if (line.endsWith('\r'))
            replacement += '\r';
        out.replace(where.keyStart, where.keyEnd - where.keyStart, replacement);
        return out;
    }
    const QByteArray newline = text.contains("\r\n") ? "\r\n" : "\n";
    const QByteArray entry = key + '=' + toRaw(value) + newline;
    if (where.sectionEnd >= 0) {
        int at = std::min(where.sectionEnd, out.size());
        // A last line without its line end gets one first; the entry goes
        // after it, not onto that line.
        if (at == out.size() && !out.isEmpty() && !out.endsWith('\n')) {
            out += newline;
            at = out.size();
        }
        out.insert(at, entry);
        return out;
    }
    if (!out.isEmpty() && !out.endsWith('\n'))
        out += newline;
    return out + '[' + section + ']' + newline + entry;
}

QVariant TarnelIniFile::value(const QString& key) const
{
    for (auto it = pending_.crbegin(); it != pending_.crend(); ++it)
        if (it->first.compare(key, Qt::CaseInsensitive) == 0)
            return it->second;
    QByteArray section;
    QByteArray name;
    if (!splitKey(key, section, name))
        return QVariant();
    return lookup(text_, section, name);
}

void TarnelIniFile::setValue(const QString& key, const QVariant& value)
{
    QByteArray section;
    QByteArray name;
    if (splitKey(key, section, name))
        pending_.append(qMakePair(key, value));
}

bool TarnelIniFile::sync()
{
    if (pending_.isEmpty())
        return true;
    QDir().mkpath(QFileInfo(path_).absolutePath());
    // Merge into the file as it is now, under the writers' lock: another
    // writer may have changed it, and none may change it until the merged
    // text has replaced it.
    qelwin::FileDescriptor writersLock;
    if (qelwin::LockExclusive(QFile::encodeName(path_ + QStringLiteral(".lock")).toStdString(), 0644, writersLock) !=
        0) {
        pending_.clear();
        return false;
    }
    QByteArray text = readFile(path_);
    for (const auto& change : pending_) {
        QByteArray section;
        QByteArray name;
        splitKey(change.first, section, name);
        text = apply(text, section, name, change.second);
    }
    pending_.clear();
    text_ = text;
    // Written as an open for writing would: a link is followed, the file
    // keeps its owner, mode and other names.
    return qelwin::ReplaceFileContent(QFile::encodeName(path_).toStdString(), text.constData(),
                                      static_cast<size_t>(text.size()), qelwin::ReplaceOptions::OfOpenedFile());
}
