// One incoming message's envelope.
#pragma once

#include <cstdint>
#include <string>

namespace QelREVOduroruVodu {

struct JsonMessage {
    std::string id;            // a number gives its decimal text
    std::string type = "call"; // "call", "confirm" or "directive"
    int64_t number = 0;
    int64_t length = 0;
    std::string content; // a value that is no string gives its compact JSON text
};

// Raises 10012 "PreParse: unable to preparse document from string" for text
// that is not a JSON object, and 10003 for members of the wrong kind.
JsonMessage PreParse(const std::string& text);

// Whether an id is an integer in the canonical decimal form of a JSON
// number (no leading zero, no "-0"), as call ids must be: responses carry
// them unquoted.
bool IsDecimalId(const std::string& id);

// The "extensionID" of a directive's content, empty when absent; raises
// 10012 as PreParse does.
std::string ReadExtensionIdDirective(const std::string& content);

} // namespace QelREVOduroruVodu

#include <vector>

#include "agent/JsonReading.h"

namespace QelREVOduroruVodu {

// A call object: which function of which library, its C signature, the
// input values and how the outputs are read back.
struct CallMessage {
    std::string library;
    std::string functionName;
    std::string returnDescription;
    std::vector<std::string> inParams;
    Json inParamsVal;
    std::vector<std::string> outParams;
    Json document;
};

// Raises 10012 "Parse: unable to parse document from string" for text that
// is no JSON object; members that cannot be read raise std::runtime_error.
CallMessage ParseCall(const std::string& text);

// The response to one call, built on the fixed template.
struct ResponseMessage {
    Json document;
    // Compact, keys in ascending byte order, no final line feed.
    std::string ToText() const;
};

void ResponseTemplate(const CallMessage& call, ResponseMessage& response);

} // namespace QelREVOduroruVodu
