// Reader of the Tarnel.ini syntax with the semantics of the Windows profile
// functions: case-insensitive section and key names, ';' comment lines,
// values trimmed and stripped of one pair of matching quotes, the first
// occurrence of a section or key wins. Input is bounded.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace Tarnel {
namespace Core {

class IniFile {
public:
    // Limits for outside input: larger files, longer lines and more entries
    // are cut (the rest of the file is ignored).
    static constexpr size_t kMaxFileSize = 1024 * 1024;
    static constexpr size_t kMaxLineLength = 4096;
    static constexpr size_t kMaxEntries = 10000;
    // A profile string buffer holds 259 characters and a terminator.
    static constexpr size_t kMaxValueLength = 259;

    IniFile() = default;

    // Parses text; never fails (malformed lines are skipped).
    void Parse(const std::string& text);
    // Reads a regular file; false (and an empty file) when it cannot be read,
    // errno qelwin::kNotRegularFile when the path names no regular file.
    bool LoadFile(const std::string& path);

    bool HasKey(const std::string& section, const std::string& key) const;
    // GetPrivateProfileStringA: the value cut to kMaxValueLength, or
    // `defaultValue` when the key is missing.
    std::string GetString(const std::string& section, const std::string& key, const std::string& defaultValue) const;
    // The whole value (up to kMaxLineLength), for values that do not fit a
    // profile string buffer (keys in base64).
    std::string GetLongString(const std::string& section, const std::string& key, const std::string& defaultValue) const;
    // GetPrivateProfileIntA: optional blanks and sign, then decimal digits up
    // to the first other character (wrapping at 32 bits); 0 without digits;
    // `defaultValue` when the key is missing or its value is empty.
    int32_t GetInt(const std::string& section, const std::string& key, int32_t defaultValue) const;

    static int32_t ParseProfileInt(const std::string& value);

private:
    struct Entry {
        std::string section; // lower case
        std::string key;     // lower case
        std::string value;
    };
    const Entry* Find(const std::string& section, const std::string& key) const;

    std::vector<Entry> m_entries;
};

} // namespace Core
} // namespace Tarnel
