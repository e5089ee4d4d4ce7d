// Writing a whole buffer to a descriptor, through interruptions and short
// writes. Both allocate nothing, so they may run while a process is failing.
#pragma once

#include <cstddef>

namespace qelwin {

// write() until every byte is out; false on an error or when nothing more
// can be written.
bool WriteAll(int fd, const void* data, size_t size);

// The same over a connected socket, with send(); a peer that has gone is an
// error, never a SIGPIPE.
bool SendAll(int fd, const void* data, size_t size);

} // namespace qelwin
