// Native-messaging frames: a 4-byte little-endian length and that many
// bytes of UTF-8 JSON text beginning with "{".
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace QelREVOduroruVodu {

constexpr uint32_t kDefaultMaxFrameLength = 64u * 1024 * 1024;

class ByteSource {
public:
    virtual ~ByteSource() = default;
    // Up to `size` bytes; 0 at the end of input.
    virtual size_t Read(void* buffer, size_t size) = 0;
};

class FdSource : public ByteSource {
public:
    explicit FdSource(int fd) : m_fd(fd) {}
    size_t Read(void* buffer, size_t size) override;

private:
    int m_fd;
};

class MemorySource : public ByteSource {
public:
    MemorySource(const void* data, size_t size) : m_data(static_cast<const char*>(data)), m_size(size) {}
    size_t Read(void* buffer, size_t size) override;

private:
    const char* m_data;
    size_t m_size;
    size_t m_pos = 0;
};

// One frame's text. Raises 10004 at the end of input, for a length of 0 or
// above `maxLength`, a text cut short or one not beginning with "{"; a
// length over the bound is refused before anything is allocated.
std::string ReadFrame(ByteSource& source, uint32_t maxLength);

// Writes one whole frame to standard output under one lock; raises 10003
// when the output is gone or the reader has not taken it within the limit
// of the agent's end (OutputWait.h).
void SendStdoutMessage(const std::string& text);
// The descriptor frames go to (standard output unless a test says
// otherwise); writers wait for its reader without limit again.
void SetFrameOutput(int fd);

} // namespace QelREVOduroruVodu
