// The text of a visible signature cut into the pieces a text element lays
// out: each word with one trailing space, and "\n " for a line break.
#pragma once

#include <string>
#include <vector>

namespace QelPDFCoreLib {

// Up to the first NUL. Spaces end words; a line feed, a carriage return and
// a carriage return followed by a line feed each end the word and break the
// line once.
std::vector<std::wstring> SplitDescription(const std::wstring& description);

} // namespace QelPDFCoreLib
