#include "maintenance/Arguments.h"
#include "maintenance/IMException.h"

#include <common/QelContainers.h>
#include <common/QelHelpers.h>
#include <platform/TextConv.h>

#include <cstdlib>
#include <cwchar>
#include <sstream>

namespace QelMaintenance {
namespace {

bool IsWhiteSpace(wchar_t c)
{
    return c == L'\t' || c == L'\n' || c == L'\r' || c == L' ';
}

bool IsBase64Text(const std::wstring& text)
{
    for (wchar_t c : text) {
        const bool letter = (c >= L'A' && c <= L'Z') || (c >= L'a' && c <= L'z') || (c >= L'0' && c <= L'9');
        if (!letter && c != L'+' && c != L'/' && c != L'=' && !IsWhiteSpace(c))
            return false;
    }
    return true;
}

} // namespace

bool Arguments::ByCodeUnits::operator()(const std::wstring& a, const std::wstring& b) const
{
    return qelstd::QelBasicString<wchar_t>(a).Compare(b.c_str()) < 0;
}

// The scan state of one command line: current option name, value and word.
struct Arguments::Scan {
    explicit Scan(Arguments& owner) : args(owner) {}

    void EndWord()
    {
        if (!word.empty() && word[0] == L'-') {
            Store();
            name = word;
        } else {
            value = value.empty() ? word : value + L" " + word;
        }
        word.clear();
    }
    void Store()
    {
        if (!name.empty() || !value.empty())
            args.m_options[name] = value;
        name.clear();
        value.clear();
    }

    Arguments& args;
    std::wstring name;
    std::wstring value;
    std::wstring word;
};

void Arguments::Parse(const wchar_t* commandLine)
{
    Scan scan(*this);
    const size_t length = commandLine ? std::wcslen(commandLine) : 0;
    bool inQuotes = false;
    for (size_t i = 0; i < length; ++i) {
        const wchar_t c = commandLine[i];
        const bool last = i + 1 == length;
        if (c == L'"')
            inQuotes = !inQuotes;
        if (inQuotes) {
            if (c != L'"')
                scan.word += c;
            continue;
        }
        const bool space = IsWhiteSpace(c);
        if (!space && !last) {
            if (c != L'"')
                scan.word += c;
            continue;
        }
        if (last && !space && c != L'"')
            scan.word += c;
        scan.EndWord();
    }
    scan.Store();
}

void Arguments::ParseArgv(int count, const wchar_t* const* argv)
{
    Scan scan(*this);
    for (int i = 0; i < count; ++i) {
        scan.word = argv[i] ? argv[i] : L"";
        scan.EndWord();
    }
    scan.Store();
}

bool Arguments::Has(const std::wstring& name) const
{
    return m_options.find(name) != m_options.end();
}

std::wstring Arguments::GetString(const std::wstring& name) const
{
    auto it = m_options.find(name);
    if (it == m_options.end())
        ThrowIMException(101);
    return it->second;
}

std::wstring Arguments::GetBase64String(const std::wstring& name) const
{
    const std::wstring value = GetString(name);
    if (!IsBase64Text(value))
        return std::wstring();
    std::string narrow(value.begin(), value.end());
    size_t length = 0;
    unsigned char* bytes = qel_base64_decode(narrow.c_str(), &length);
    if (bytes == nullptr)
        return std::wstring();
    std::string decoded(reinterpret_cast<const char*>(bytes), length & ~size_t(1));
    std::free(bytes);
    auto wide = qelwin::Utf16LeBytesToWide(decoded);
    return wide ? *wide : std::wstring();
}

int32_t Arguments::GetInt(const std::wstring& name) const
{
    std::wistringstream in(GetString(name));
    int32_t number = 0;
    in >> number;
    if (in.fail())
        ThrowIMException(102);
    return number;
}

void Arguments::SetInt(const std::wstring& name, int32_t value)
{
    m_options[name] = std::to_wstring(value);
}

std::wstring Arguments::ToCommandLine() const
{
    std::wstring line;
    for (const auto& option : m_options) {
        const std::wstring& name = option.first;
        const std::wstring& value = option.second;
        bool nameIsWord = name.empty() || name[0] == L'-';
        for (wchar_t c : name)
            nameIsWord = nameIsWord && c != L'"' && c != L'\0' && !IsWhiteSpace(c);
        if (!nameIsWord || (name.empty() && value.empty()))
            ThrowIMException(100, L"Option can't be written to a command line.");
        if (!line.empty())
            line += L' ';
        line += name + L" " + Quoted(value);
    }
    return line;
}

std::wstring Arguments::Quoted(const std::wstring& value)
{
    if (value.find_first_of(std::wstring(L"\"\0", 2)) != std::wstring::npos || (!value.empty() && value[0] == L'-'))
        ThrowIMException(100, L"Option value can't be written to a command line.");
    return L"\"" + value + L"\"";
}

std::vector<std::wstring> Arguments::GetAll() const
{
    std::vector<std::wstring> all;
    for (const auto& option : m_options) {
        all.push_back(option.first);
        all.push_back(option.second);
    }
    return all;
}

} // namespace QelMaintenance
