// A card's whole persistent state as a JSON document:
//   { "format": "cardsim-image", "version": 1,
//     "profile": { "type", "name", "atr", "protocol": "T0"|"T1", ... },
//     "cardKeys": { "39": "<PEM>" },
//     "mf": <file> }
// where <file> = { "fcp": hex, "lcs": n, "data": hex | "records": [hex...],
//   "pins": [{ "ref", "value", "maxTries", "triesLeft", "pukRef",
//              "resetCode", "deactivated", "mirrorRecord" }],
//   "key": "<PEM>", "children": [<file>...] }.
// The file's kind, identifier, sizes and rule come from its FCP.
#pragma once
#include "cardsim/Card.h"

#include <nlohmann/json.hpp>
#include <string>

namespace CardSim::CardImage {

nlohmann::json ToJson(const CardState& state);
// Throws std::runtime_error on a document that is not a valid image.
CardState FromJson(const nlohmann::json& document);
void Save(const CardState& state, const std::string& path);
CardState Load(const std::string& path);
// True when both states are the same; otherwise the JSON path of the first
// difference goes to *difference.
bool Same(const CardState& a, const CardState& b, std::string* difference = nullptr);

} // namespace CardSim::CardImage
