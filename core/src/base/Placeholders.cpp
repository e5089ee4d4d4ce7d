/*
 * Fills numbered placeholders such as {0} in a text with arguments. The public overloads turn
 * their arguments into a list of strings, whose order gives the numbers, and Substitute does the
 * replacement in one pass.
 */
#include "core/Placeholders.h"

#include <cerrno>
#include <cstdlib>
#include <regex>
#include <sstream>
#include <vector>

namespace Tarnel {
namespace Core {
namespace {

const std::regex& PlaceholderPattern()
{
    // The lookahead at the end rejects a number followed by a second closing brace, so "{{0}}"
    // stays as it is. The pattern is compiled once, on first use.
    static const std::regex pattern(R"(\{(?!\{)(\d+)\}(?!\}))", std::regex::ECMAScript | std::regex::optimize);
    return pattern;
}

std::string Substitute(const std::string& text, const std::vector<std::string>& arguments)
{
    const std::regex& pattern = PlaceholderPattern();
    std::string result;
    auto last = text.cbegin();
    // The search runs over the original text, not the result, so an argument that itself contains
    // "{1}" is inserted literally and not expanded again.
    for (std::sregex_iterator it(text.cbegin(), text.cend(), pattern), end; it != end; ++it) {
        const std::smatch& match = *it;
        result.append(last, match[0].first);
        last = match[0].second;

        const std::string digits = match[1].str();
        // strtoull reports overflow through errno but does not clear it on success, so an old
        // ERANGE would be mistaken for one. A number like {99999999999999999999} overflows and
        // stays in the text.
        errno = 0;
        unsigned long long index = std::strtoull(digits.c_str(), nullptr, 10);
        if (errno == ERANGE || index >= arguments.size())
            result.append(match[0].first, match[0].second); // no such argument: keep the placeholder
        else
            result += arguments[static_cast<size_t>(index)];
    }
    result.append(last, text.cend());
    return result;
}

std::string Decimal(int32_t value)
{
    std::ostringstream out;
    out << value;
    return out.str();
}

} // namespace

std::string SubstitutePlaceholders(const std::string& text, const std::string& argument)
{
    return Substitute(text, {argument});
}

std::string SubstitutePlaceholders(const std::string& text, const std::string& argument0, int32_t argument1,
                                   int32_t argument2)
{
    // "{0}: {1}/{2}" with "a", 2 and 3 becomes "a: 2/3".
    return Substitute(text, {argument0, Decimal(argument1), Decimal(argument2)});
}

std::string SubstitutePlaceholders(const std::string& text, int32_t argument0, const std::string& argument1)
{
    return Substitute(text, {Decimal(argument0), argument1});
}

} // namespace Core
} // namespace Tarnel
