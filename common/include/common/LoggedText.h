// Text from outside (a server's answer) as part of one log line: a peer must
// not be able to write lines of its own into the log.
#pragma once

#include <cstddef>
#include <string>

namespace qelstd {

// At most `maxBytes` bytes of `bytes`, decoded as UTF-8 (what does not decode
// becomes U+FFFD), with every control character written out: "\r", "\n",
// "\t", "\\", else "\xNN" (C0, DEL, C1) or "\uNNNN" (line and paragraph
// separators).
std::wstring LoggedText(const std::string& bytes, size_t maxBytes);

} // namespace qelstd
