#include "TextsParser.h"

#include <stdexcept>
#include <string>

namespace QelCardDialogs::Detail {

nlohmann::json ParseTexts(const char* data, std::size_t size)
{
    if (size > MaxTextsFileBytes)
        throw std::length_error("Texts file too large");
    // The parser callback sees every value with its depth; stopping there
    // bounds the nesting before the parser descends further.
    const nlohmann::json::parser_callback_t bounded = [](int depth, nlohmann::json::parse_event_t,
                                                         nlohmann::json&) {
        if (depth > static_cast<int>(MaxTextsNesting))
            throw std::length_error("Texts file nested too deeply");
        return true;
    };
    // nlohmann-json skips a leading UTF-8 byte-order mark itself.
    return nlohmann::json::parse(data, data + size, bounded);
}

nlohmann::json ParseTexts(std::istream& in)
{
    std::string content;
    char buffer[16384];
    while (in.read(buffer, sizeof buffer) || in.gcount() > 0) {
        content.append(buffer, static_cast<std::size_t>(in.gcount()));
        if (content.size() > MaxTextsFileBytes)
            throw std::length_error("Texts file too large");
    }
    return ParseTexts(content.data(), content.size());
}

} // namespace QelCardDialogs::Detail
