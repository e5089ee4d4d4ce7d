// The ordered option map of the command line: option name (with its hyphen)
// to value text. Words before the first option go under the empty name; a
// later occurrence of an option replaces the earlier value.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <vector>

namespace QelMaintenance {

class Arguments {
public:
    // Adds the options of a command line; double quotes group words and are
    // removed, a word beginning with "-" starts an option.
    void Parse(const wchar_t* commandLine);
    // The same for an argument vector, each element one word.
    void ParseArgv(int count, const wchar_t* const* argv);

    bool Has(const std::wstring& name) const;
    // 101 when absent.
    std::wstring GetString(const std::wstring& name) const;
    // The value decoded from Base64 as UTF-16LE text; empty when it does not
    // decode. 101 when absent.
    std::wstring GetBase64String(const std::wstring& name) const;
    // The leading decimal number of the value; 101 when absent, 102 when
    // there is no number or it overflows.
    int32_t GetInt(const std::wstring& name) const;
    void SetInt(const std::wstring& name, int32_t value);

    std::wstring& operator[](const std::wstring& name) { return m_options[name]; }
    size_t Erase(const std::wstring& name) { return m_options.erase(name); }
    void Clear() { m_options.clear(); }

    // Every option in order as `name "value"`, separated by spaces. A map
    // that would parse back differently (a quote, a NUL or a leading "-" in
    // a value, a name that is not one word beginning with "-") raises 100.
    std::wstring ToCommandLine() const;
    // A value as one quoted word of a command line, `"value"`; 100 for one
    // that would parse back differently (a quote, a NUL or a leading "-").
    static std::wstring Quoted(const std::wstring& value);
    // Names and values alternating, in order.
    std::vector<std::wstring> GetAll() const;

private:
    struct ByCodeUnits {
        // qelstd::QelBasicString<wchar_t>::Compare's order.
        bool operator()(const std::wstring& a, const std::wstring& b) const;
    };
    struct Scan;

    std::map<std::wstring, std::wstring, ByCodeUnits> m_options;
};

} // namespace QelMaintenance
