/*
 * Joins a reader and a container into one name such as \\.\R\C, and splits that name back into R
 * and C.
 */
#include "signer/cryptoapi/QualifiedContainer.h"

namespace {

constexpr const char kPrefix[] = "\\\\.\\";
constexpr size_t kPrefixLength = sizeof kPrefix - 1;

} // namespace

// A reader that already holds the prefix is kept unchanged, so it must bring its own closing
// backslash.
std::string QualifiedContainerName(const std::string& reader, const std::string& container) {
    std::string name = reader;
    if (!reader.empty() && reader.find(kPrefix) == std::string::npos)
        name = kPrefix + reader + "\\";
    return name + container;
}

std::pair<std::string, std::string> SplitQualifiedContainer(const std::string& name) {
    if (name.compare(0, kPrefixLength, kPrefix) != 0)
        return {std::string(), name};
    const std::string rest = name.substr(kPrefixLength);
    const size_t separator = rest.find('\\');
    if (separator == std::string::npos)
        return {rest, std::string()};
    return {rest.substr(0, separator), rest.substr(separator + 1)};
}
