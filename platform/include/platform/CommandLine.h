// The words of a command-line text as Windows programs write them:
// blanks (space, tab, line breaks) outside double quotes separate words,
// the quotes themselves are removed.
#pragma once

#include <string>
#include <vector>

namespace qelwin {

std::vector<std::string> SplitCommandLine(const std::string& text);

} // namespace qelwin
