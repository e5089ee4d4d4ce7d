// Named message pipes between two local processes: the stand-in for
// CreateNamedPipe, ConnectNamedPipe and opening a pipe as a file.
//
// A pipe "\\.\pipe\<name>" is an AF_UNIX SOCK_SEQPACKET socket
// "<ProgramData>/qel-pipes/<name>", mode 0600; the folder belongs to root
// with mode 1733 (anyone may create, no one may list or remove another's
// socket). One message is one packet. Each end can learn who the other is
// (SO_PEERCRED) and refuse it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <sys/types.h>

namespace qelwin {

constexpr size_t kPipeMessageLimit = 4096;

// Root: creates the pipes' folder when it is missing; false when it is not
// (or cannot be made) root's with mode 1733.
bool PreparePipeFolder();

// The socket file of a pipe name given without the "\\.\pipe\" prefix;
// empty when the name cannot be one file name there.
std::string PipeSocketPath(const std::string& name);

// The server's listening socket, or -1 with errno set (EINVAL for a bad
// name, EEXIST when a live pipe of that name exists, EPERM when the
// folder is not root's with mode 1733).
int CreatePipeListener(const std::string& name);
// Waits at most `milliseconds` for a client; returns its socket, or -1
// with errno set (ETIMEDOUT). A client whose user id is not `clientUid`
// is disconnected at once and the wait goes on.
int AcceptPipeClient(int listener, int milliseconds, uid_t clientUid);
// Removes the listener's socket file and closes it.
void ClosePipeListener(int listener, const std::string& name);

// The client's socket, or -1 with errno set (ENOENT when no server listens
// yet, EPERM when the server's user id is not `serverUid`).
int ConnectPipe(const std::string& name, uid_t serverUid);

// One message in one packet; false with errno set (EPIPE when the other
// end has gone).
bool SendPipeMessage(int socket, const void* data, size_t size);
// The next message into `buffer` (kPipeMessageLimit bytes): its size, 0
// when the other end has gone, -1 with errno set on failure. A message
// larger than the buffer sets `truncated`.
ssize_t ReceivePipeMessage(int socket, uint8_t* buffer, bool& truncated);

} // namespace qelwin
