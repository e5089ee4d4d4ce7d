#include "Request/SanAddress.h"

#include <cctype>
#include <vector>

namespace QelPKI2Lib {
namespace {

std::vector<std::string> Split(const std::string& text, char separator)
{
    std::vector<std::string> parts(1);
    for (char c : text) {
        if (c == separator)
            parts.emplace_back();
        else
            parts.back() += c;
    }
    return parts;
}

// A number of the given base no larger than the maximum; digits only.
bool ReadNumber(const std::string& text, int base, unsigned maximum, unsigned& value)
{
    if (text.empty())
        return false;
    value = 0;
    for (char c : text) {
        const unsigned char u = static_cast<unsigned char>(c);
        unsigned digit;
        if (std::isdigit(u))
            digit = static_cast<unsigned>(u - '0');
        else if (base == 16 && std::isxdigit(u))
            digit = static_cast<unsigned>(std::tolower(u) - 'a' + 10);
        else
            return false;
        value = value * static_cast<unsigned>(base) + digit;
        if (value > maximum)
            return false;
    }
    return true;
}

bool ParseIpv4(const std::string& text, qelstd::QelArray<unsigned char>& out)
{
    const std::vector<std::string> parts = Split(text, '.');
    if (parts.size() != 4)
        return false;
    for (const std::string& part : parts) {
        unsigned value = 0;
        if (!ReadNumber(part, 10, 255, value))
            return false;
        out.push_back(static_cast<unsigned char>(value));
    }
    return true;
}

// The groups of one side of "::"; the dotted tail only where allowed.
bool ParseGroups(const std::string& text, bool tailAllowed, qelstd::QelArray<unsigned char>& out)
{
    if (text.empty())
        return true;
    const std::vector<std::string> groups = Split(text, ':');
    for (size_t i = 0; i < groups.size(); ++i) {
        if (tailAllowed && i + 1 == groups.size() && groups[i].find('.') != std::string::npos)
            return ParseIpv4(groups[i], out);
        unsigned value = 0;
        if (!ReadNumber(groups[i], 16, 0xFFFF, value))
            return false;
        out.push_back(static_cast<unsigned char>(value >> 8));
        out.push_back(static_cast<unsigned char>(value & 0xFF));
    }
    return true;
}

bool ParseIpv6(const std::string& text, qelstd::QelArray<unsigned char>& out)
{
    const size_t gap = text.find("::");
    if (gap == std::string::npos)
        return ParseGroups(text, true, out) && out.size() == 16;
    if (text.find("::", gap + 1) != std::string::npos)
        return false;
    qelstd::QelArray<unsigned char> head;
    qelstd::QelArray<unsigned char> tail;
    if (!ParseGroups(text.substr(0, gap), false, head) || !ParseGroups(text.substr(gap + 2), true, tail))
        return false;
    // "::" stands for one zero group at least.
    if (head.size() + tail.size() > 14)
        return false;
    out = head;
    out.resize(16 - tail.size(), 0);
    out.insert(out.end(), tail.begin(), tail.end());
    return true;
}

} // namespace

bool ParseSanAddress(const std::string& text, qelstd::QelArray<unsigned char>& address)
{
    qelstd::QelArray<unsigned char> parsed;
    const bool ok = text.find(':') == std::string::npos ? ParseIpv4(text, parsed) : ParseIpv6(text, parsed);
    if (ok)
        address.swap(parsed);
    return ok;
}

} // namespace QelPKI2Lib
