// Wide text from UTF-8, as the card core and the crypto library hand it on.
#pragma once

#include <string>

namespace qelstd {

// The UTF-8 bytes as wide text up to their first NUL; empty when they are
// not UTF-8.
std::wstring Utf8ToWideUpToNul(const std::string& utf8);

} // namespace qelstd
