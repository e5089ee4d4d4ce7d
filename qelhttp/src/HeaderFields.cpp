#include "qelhttp/HeaderFields.h"

#include <algorithm>
#include <cctype>
#include <strings.h>

namespace QelHttp {
namespace {

std::string Trim(const std::string& text, const char* characters)
{
    const size_t first = text.find_first_not_of(characters);
    if (first == std::string::npos)
        return std::string();
    const size_t last = text.find_last_not_of(characters);
    return text.substr(first, last - first + 1);
}

} // namespace

bool FindHeaderField(const std::vector<unsigned char>& header, const std::string& name, std::string& value)
{
    size_t pos = 0;
    const size_t end = header.size();
    while (pos < end) {
        size_t lineEnd = pos;
        while (lineEnd < end && header[lineEnd] != '\r' && header[lineEnd] != '\n')
            ++lineEnd;
        const std::string line(header.begin() + static_cast<std::ptrdiff_t>(pos),
                               header.begin() + static_cast<std::ptrdiff_t>(lineEnd));
        pos = lineEnd + 1;
        const size_t start = line.find_first_not_of(" \t");
        if (start == std::string::npos)
            continue;
        const size_t colon = line.find(':', start);
        if (colon == std::string::npos || colon == start)
            continue;
        const std::string lineName = Trim(line.substr(start, colon - start), " \t");
        if (lineName.size() > kMaxFieldBytes || lineName.size() != name.size() ||
            strncasecmp(lineName.c_str(), name.c_str(), name.size()) != 0)
            continue;
        std::string lineValue = Trim(line.substr(colon + 1), " \t\r\n");
        if (lineValue.size() > kMaxFieldBytes)
            continue;
        if (lineValue.size() > 1 && lineValue.front() == '"' && lineValue.back() == '"')
            lineValue = lineValue.substr(1, lineValue.size() - 2);
        value = lineValue;
        return true;
    }
    return false;
}

std::map<std::string, std::string> DispositionParameters(const std::string& value)
{
    std::map<std::string, std::string> parameters;
    size_t pos = 0;
    while (pos <= value.size()) {
        size_t next = value.find(';', pos);
        if (next == std::string::npos)
            next = value.size();
        const std::string piece = value.substr(pos, next - pos);
        pos = next + 1;
        const size_t equals = piece.find('=');
        if (piece.empty() || equals == std::string::npos)
            continue;
        std::string key = Trim(piece.substr(0, equals), " \t\r\n");
        if (key.empty())
            continue;
        std::transform(key.begin(), key.end(), key.begin(),
                       [](unsigned char c) { return static_cast<char>(std::toupper(c)); });
        parameters[key] = Trim(piece.substr(equals + 1), " \t\r\n\"");
    }
    return parameters;
}

} // namespace QelHttp
