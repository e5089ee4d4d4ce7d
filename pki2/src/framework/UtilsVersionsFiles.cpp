// Version texts and file loading of Utils.
#include "pki2/Utils.h"

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace QelPKI2Lib {

namespace {

// The whole regular file, or false.
bool ReadWholeFile(const std::wstring& path, std::string& content)
{
    if (path.empty())
        return false;
    const std::string narrow = Utils::WideChar2String(path.c_str(), "char");
    if (narrow.empty())
        return false;
    // O_NONBLOCK keeps the open from waiting for a writer when the path is a FIFO; the check for a
    // regular file then refuses it.
    const int fd = ::open(narrow.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0)
        return false;
    struct stat info {};
    // Asks about the open descriptor, not the path, so the check concerns the very file that is
    // read.
    bool ok = ::fstat(fd, &info) == 0 && S_ISREG(info.st_mode);
    std::string data;
    char chunk[65536];
    while (ok) {
        const ssize_t got = ::read(fd, chunk, sizeof chunk);
        // A read interrupted by a signal is repeated and does not count as a failure.
        if (got < 0 && errno == EINTR)
            continue;
        if (got < 0)
            ok = false;
        else if (got == 0)
            break;
        else
            data.append(chunk, static_cast<size_t>(got));
    }
    ::close(fd);
    if (ok)
        content = std::move(data);
    return ok;
}

} // namespace

void Utils::ParseVersionStr(qelstd::QelArray<int32_t>& out, const std::string& version)
{
    // The number of dots fixes the size of the result: "1.2.3" gives three components, and an
    // empty text gives one zero.
    const size_t count = static_cast<size_t>(std::count(version.begin(), version.end(), '.')) + 1;
    out.assign(count, 0);
    const char* at = version.c_str();
    const char* end = at + std::strlen(at);
    for (size_t i = 0; i < count; ++i) {
        char* after = nullptr;
        errno = 0;
        const long value = std::strtol(at, &after, 10);
        if (after == at)
            break; // not a number: this and the later components stay 0
        out[i] = static_cast<int32_t>(std::clamp<long>(value, INT32_MIN, INT32_MAX));
        at = after;
        // Stops at the terminator, since the step over the separator would otherwise move past the
        // end.
        if (at == end)
            break;
        // "1-2.3" has one dot and so two components: 1 and 2 are stored and the 3 is dropped.
        ++at; // one separator, whatever it is
    }
}

bool Utils::IsLessThanVersion(const std::string& a, const std::string& b)
{
    qelstd::QelArray<int32_t> first;
    qelstd::QelArray<int32_t> second;
    ParseVersionStr(first, a);
    ParseVersionStr(second, b);
    // Components compare as numbers, so 1.9 is less than 1.10. When one list is the start of the
    // other, the shorter is less: "1.2" is less than "1.2.0".
    return std::lexicographical_compare(first.begin(), first.end(), second.begin(), second.end());
}

bool Utils::LoadBinaryFile(const std::wstring& path, qelstd::QelArray<unsigned char>& out)
{
    std::string content;
    if (!ReadWholeFile(path, content))
        return false;
    // Appends to the caller's array, which stays untouched if the file could not be read.
    out.insert(out.end(), content.begin(), content.end());
    return true;
}

bool Utils::LoadTextFile(const std::wstring& path, qelstd::QelBasicString<char>& out)
{
    std::string content;
    if (!ReadWholeFile(path, content))
        return false;
    std::string text;
    text.reserve(content.size());
    // Drops a carriage return directly before a line feed and keeps a lone one.
    for (size_t i = 0; i < content.size(); ++i)
        if (!(content[i] == '\r' && i + 1 < content.size() && content[i + 1] == '\n'))
            text += content[i];
    // Going through c_str() ends the text at its first zero byte; the rest of the file is not
    // appended.
    out += std::string(text.c_str());
    return true;
}

} // namespace QelPKI2Lib
