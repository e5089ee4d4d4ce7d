// What a log shows of a native-messaging frame: calls carry PINs and
// documents in their "content" members, which no log line keeps.
#pragma once

#include <cstddef>
#include <string>

namespace qelstd {

// The message without the "content" members of its outermost object, cut
// after `maxBytes` bytes. One pass over the text without parsing it, so that
// no nesting or length costs more.
std::string FrameForLog(const std::string& text, size_t maxBytes);

} // namespace qelstd
