#include "agent/NativeFrame.h"
#include "agent/FrameLogText.h"
#include "agent/HostException.h"
#include "agent/OutputWait.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <mutex>
#include <unistd.h>

namespace QelREVOduroruVodu {
namespace {

std::mutex& OutputMutex()
{
    static std::mutex mutex;
    return mutex;
}

int& OutputFd()
{
    static int fd = STDOUT_FILENO;
    return fd;
}

// As many bytes as the source gives up to `size`.
size_t ReadFull(ByteSource& source, char* buffer, size_t size)
{
    size_t done = 0;
    while (done < size) {
        const size_t n = source.Read(buffer + done, size - done);
        if (n == 0)
            break;
        done += n;
    }
    return done;
}

const char kZeroLength[] = "Messages of zero or negative length is not supported.";
const char kCutShort[] = "Message ended before its announced length.";

} // namespace

size_t FdSource::Read(void* buffer, size_t size)
{
    for (;;) {
        const ssize_t n = ::read(m_fd, buffer, size);
        if (n >= 0)
            return static_cast<size_t>(n);
        if (errno != EINTR)
            return 0;
    }
}

size_t MemorySource::Read(void* buffer, size_t size)
{
    const size_t n = std::min(size, m_size - m_pos);
    std::memcpy(buffer, m_data + m_pos, n);
    m_pos += n;
    return n;
}

std::string ReadFrame(ByteSource& source, uint32_t maxLength)
{
    unsigned char header[4] = {0, 0, 0, 0};
    const size_t got = ReadFull(source, reinterpret_cast<char*>(header), 4);
    const uint32_t length = got == 4 ? (static_cast<uint32_t>(header[0]) | static_cast<uint32_t>(header[1]) << 8 |
                                        static_cast<uint32_t>(header[2]) << 16 |
                                        static_cast<uint32_t>(header[3]) << 24)
                                     : 0;
    MainChannel().InfoF(L"ReadStdinMessage(): message length %i. Reading the message.", static_cast<int>(length));
    if (got != 0 && got != 4)
        throw HostException(10004, kCutShort);
    if (length == 0)
        throw HostException(10004, kZeroLength);
    if (length > maxLength)
        throw HostException(10004, "Message length " + std::to_string(length) + " exceeds the allowed " +
                                       std::to_string(maxLength) + " bytes.");
    char first = 0;
    if (ReadFull(source, &first, 1) != 1)
        throw HostException(10004, kCutShort);
    if (first != '{')
        throw HostException(10004, "Invalid message format, messages must start with '{'");
    std::string text(length, '\0');
    text[0] = first;
    if (ReadFull(source, &text[1], length - 1) != length - 1)
        throw HostException(10004, kCutShort);
    if (MainChannel().IsInfoEnabled())
        MainChannel().InfoF(L"ReadStdinMessage(): message '%ls' read .", W(FrameForLog(text)).c_str());
    return text;
}

void SetFrameOutput(int fd)
{
    std::lock_guard<std::mutex> lock(OutputMutex());
    OutputFd() = fd;
    UnlimitOutputWait();
}

void SendStdoutMessage(const std::string& text)
{
    const uint32_t size = static_cast<uint32_t>(text.size());
    MainChannel().DebugF(L"SendStdoutMessage(): sending messages of size: %d", static_cast<int>(size));
    std::string frame(4, '\0');
    frame[0] = static_cast<char>(size & 0xFF);
    frame[1] = static_cast<char>(size >> 8 & 0xFF);
    frame[2] = static_cast<char>(size >> 16 & 0xFF);
    frame[3] = static_cast<char>(size >> 24 & 0xFF);
    frame += text;
    if (MainChannel().IsDebugEnabled())
        MainChannel().DebugF(L"SendStdoutMessage(): sending messages: '%ls'", W(FrameForLog(text)).c_str());
    std::lock_guard<std::mutex> lock(OutputMutex());
    WriteWithinLimit(OutputFd(), frame.data(), frame.size());
}

} // namespace QelREVOduroruVodu
