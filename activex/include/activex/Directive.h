// Page and agent messages as the bridge reads them, and the messages it
// composes itself (compact JSON, members in a fixed order).
#pragma once

#include <string>

namespace qelax {

// Whether the JSON text is a directive ("type" = "directive"), with its
// "content" read as a string (missing: empty). Raises AxException 11007
// for a text that is no JSON, null, an empty object or array, or without a
// "type"; std::exception for members of the wrong kind.
bool CheckDirective(const std::string& text, std::string& content);

std::string ConnectExtensionAnswer();
std::string ExtensionVersionAnswer(const std::string& version);
std::string ExtensionIdAnswer(const std::string& identifier);
std::string CloseDirective();

} // namespace qelax
