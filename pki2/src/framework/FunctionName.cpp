#include "pki2/FunctionName.h"

#include <cstring>
#include <string_view>

namespace QelPKI2Lib {
namespace Log {
namespace {

// The signature up to the end of its parameter list: a lambda's own part
// ("::<lambda()>" of GCC, "::(lambda at ...)" of Clang) and a template's
// " [with ...]" go.
std::string_view OuterSignature(std::string_view signature)
{
    for (const char* lambda : {"::<lambda", "::(lambda"}) {
        const size_t at = signature.find(lambda);
        if (at != std::string_view::npos)
            signature = signature.substr(0, at);
    }
    const size_t with = signature.find(" [with ");
    if (with != std::string_view::npos)
        signature = signature.substr(0, with);
    return signature;
}

// Where the parameter list opens: the '(' matching the last ')'.
size_t ParameterList(std::string_view signature)
{
    const size_t close = signature.rfind(')');
    if (close == std::string_view::npos)
        return std::string_view::npos;
    int depth = 0;
    for (size_t i = close + 1; i-- > 0;) {
        if (signature[i] == ')')
            ++depth;
        else if (signature[i] == '(' && --depth == 0)
            return i;
    }
    return std::string_view::npos;
}

// The name before the parameter list: back to the space that ends the
// return type, outside template arguments.
std::string_view NameBefore(std::string_view signature, size_t open)
{
    int depth = 0;
    size_t start = open;
    while (start > 0) {
        const char c = signature[start - 1];
        if (c == '>')
            ++depth;
        else if (c == '<')
            --depth;
        else if (c == ' ' && depth <= 0)
            break;
        --start;
    }
    return signature.substr(start, open - start);
}

} // namespace

FunctionName::FunctionName(const char* signature) noexcept : m_name{}
{
    // Anonymous namespaces first: Clang's "(anonymous namespace)" has a
    // space and parentheses of its own.
    char text[1024];
    size_t length = 0;
    const std::string_view given(signature != nullptr ? signature : "");
    for (size_t i = 0; i < given.size() && length + 1 < sizeof text;) {
        bool skipped = false;
        for (std::string_view anonymous : {std::string_view("{anonymous}::"), std::string_view("(anonymous namespace)::")})
            if (given.compare(i, anonymous.size(), anonymous) == 0) {
                i += anonymous.size();
                skipped = true;
            }
        if (!skipped)
            text[length++] = given[i++];
    }
    const std::string_view whole = OuterSignature(std::string_view(text, length));
    const size_t open = ParameterList(whole);
    const std::string_view name = open == std::string_view::npos ? whole : NameBefore(whole, open);
    const size_t kept = name.size() < sizeof m_name ? name.size() : sizeof m_name - 1;
    std::memcpy(m_name, name.data(), kept);
    m_name[kept] = '\0';
}

} // namespace Log
} // namespace QelPKI2Lib
