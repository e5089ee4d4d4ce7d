#pragma once
// Bounded parsing of the texts file.

#include <nlohmann/json.hpp>

#include <istream>

namespace QelCardDialogs::Detail {

constexpr std::size_t MaxTextsFileBytes = 4 * 1024 * 1024;
constexpr std::size_t MaxTextsNesting = 32;

// Parses one JSON document of at most MaxTextsFileBytes and MaxTextsNesting
// levels (a leading UTF-8 byte-order mark is skipped); throws
// nlohmann::json::exception or std::length_error.
nlohmann::json ParseTexts(std::istream& in);
nlohmann::json ParseTexts(const char* data, std::size_t size);

} // namespace QelCardDialogs::Detail
