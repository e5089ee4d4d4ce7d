/*
 * Reads INI text into a flat list of entries and answers lookups from it. LoadFile reads a regular
 * file and hands the text to Parse, which replaces all earlier entries. Section and key names are
 * lowered both there and in Find, so lookups ignore case. The value getters go through Find and
 * fall back to the caller's default.
 */
#include "platform/IniFile.h"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <unistd.h>

#include "platform/RegularFile.h"

namespace Tarnel {
namespace Core {
namespace {

std::string Lower(const std::string& text)
{
    std::string out(text);
    for (char& c : out)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return out;
}

bool IsBlank(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\v' || c == '\f'; }

std::string Trim(const std::string& text)
{
    size_t begin = 0;
    size_t end = text.size();
    while (begin < end && IsBlank(text[begin]))
        ++begin;
    while (end > begin && IsBlank(text[end - 1]))
        --end;
    return text.substr(begin, end - begin);
}

std::string Unquote(const std::string& value)
{
    // Removes one pair of quotes, and only when both ends match: `"a'` stays as it is, and so does
    // a single quote mark.
    if (value.size() >= 2 && (value.front() == '"' || value.front() == '\'') && value.back() == value.front())
        return value.substr(1, value.size() - 2);
    return value;
}

} // namespace

void IniFile::Parse(const std::string& input)
{
    m_entries.clear();
    // Text over the limit is cut, not refused.
    const std::string text = input.size() > kMaxFileSize ? input.substr(0, kMaxFileSize) : input;
    std::string section;
    bool inSection = false;
    size_t pos = 0;
    while (pos < text.size() && m_entries.size() < kMaxEntries) {
        size_t eol = text.find('\n', pos);
        if (eol == std::string::npos)
            eol = text.size();
        // An overlong line loses its tail; `pos` still moves past the whole line, so the tail is
        // not read as a line of its own.
        std::string line = text.substr(pos, std::min(eol - pos, kMaxLineLength));
        pos = eol + 1;
        line = Trim(line);
        // A semicolon starts a comment only at the start of a line; in `a=b;c` it belongs to the
        // value.
        if (line.empty() || line[0] == ';')
            continue;
        if (line[0] == '[') {
            const size_t close = line.find(']');
            // A header without `]` is skipped, and the keys after it still go to the section
            // before.
            if (close == std::string::npos)
                continue;
            section = Lower(Trim(line.substr(1, close - 1)));
            inSection = true;
            continue;
        }
        // Keys ahead of the first header are dropped. The flag is needed because `[]` opens a
        // section whose name is empty.
        if (!inSection)
            continue;
        const size_t eq = line.find('=');
        if (eq == std::string::npos)
            continue;
        std::string key = Lower(Trim(line.substr(0, eq)));
        if (key.empty())
            continue;
        // Only the first `=` splits, so `a=b=c` gives the value `b=c`. Trimming comes before
        // unquoting, which keeps blanks inside quotes.
        m_entries.push_back({section, key, Unquote(Trim(line.substr(eq + 1)))});
    }
}

bool IniFile::LoadFile(const std::string& path)
{
    // Cleared before opening, so a failed load leaves no entries of an earlier file.
    m_entries.clear();
    const int fd = qelwin::OpenRegularFile(path);
    if (fd < 0)
        return false; // errno tells the caller why (kNotRegularFile for a FIFO, say)
    std::string text;
    char buffer[8192];
    // The last read may go past the limit by part of a buffer; Parse cuts the excess.
    while (text.size() < kMaxFileSize) {
        const ssize_t n = ::read(fd, buffer, sizeof buffer);
        if (n < 0) {
            ::close(fd);
            return false;
        }
        if (n == 0)
            break;
        text.append(buffer, static_cast<size_t>(n));
    }
    ::close(fd);
    Parse(text);
    return true;
}

const IniFile::Entry* IniFile::Find(const std::string& section, const std::string& key) const
{
    const std::string s = Lower(section);
    const std::string k = Lower(key);
    // Parse keeps duplicate keys, and the first one in the file wins.
    for (const Entry& e : m_entries)
        if (e.section == s && e.key == k)
            return &e;
    return nullptr;
}

bool IniFile::HasKey(const std::string& section, const std::string& key) const
{
    return Find(section, key) != nullptr;
}

std::string IniFile::GetString(const std::string& section, const std::string& key, const std::string& defaultValue) const
{
    const Entry* e = Find(section, key);
    const std::string& value = e ? e->value : defaultValue;
    // The cut applies to the default as well; GetLongString returns either one uncut.
    return value.size() > kMaxValueLength ? value.substr(0, kMaxValueLength) : value;
}

std::string IniFile::GetLongString(const std::string& section, const std::string& key,
                                   const std::string& defaultValue) const
{
    const Entry* e = Find(section, key);
    return e ? e->value : defaultValue;
}

int32_t IniFile::ParseProfileInt(const std::string& value)
{
    size_t i = 0;
    while (i < value.size() && (IsBlank(value[i]) || value[i] == '\n'))
        ++i;
    bool negative = false;
    if (i < value.size() && (value[i] == '-' || value[i] == '+')) {
        negative = value[i] == '-';
        ++i;
    }
    // Unsigned arithmetic wraps where signed would be undefined: `4294967295` gives -1. Reading
    // stops at the first non-digit, so `-12ab` gives -12 and text without digits gives 0.
    uint32_t result = 0;
    for (; i < value.size() && std::isdigit(static_cast<unsigned char>(value[i])); ++i)
        result = result * 10u + static_cast<uint32_t>(value[i] - '0');
    if (negative)
        result = 0u - result;
    return static_cast<int32_t>(result);
}

int32_t IniFile::GetInt(const std::string& section, const std::string& key, int32_t defaultValue) const
{
    const Entry* e = Find(section, key);
    // An empty value counts as missing, while a value such as `abc` gives 0, not the default.
    if (!e || e->value.empty())
        return defaultValue;
    return ParseProfileInt(e->value);
}

} // namespace Core
} // namespace Tarnel
