#include "common/LogFileWriter.h"

#include <platform/Clock.h>
#include <platform/LastError.h>
#include <platform/ReplacingFile.h>
#include <platform/TextConv.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <mutex>
#include <set>
#include <vector>

namespace QelCrypt2Lib {
namespace {

constexpr uint32_t kRecordTag = 0x3D5ECCFD;

struct LogRecord {
    size_t size;
    uint32_t tag;
    int threshold;
    std::string filePath;
    std::string name; // UTF-8
    LogFileOptions options;
};

struct WriterState {
    std::mutex fileMutex; // threshold, path and every write
    int threshold = 5;
    std::string path;
    size_t trimKeep = 0;
    LogFileOptions options;
    std::mutex recordsMutex;
    std::set<const void*> records;
};

WriterState& State()
{
    static WriterState* state = new WriterState(); // outlives static loggers
    return *state;
}

std::string FromUtf16(const char16_t* text)
{
    if (text == nullptr)
        return std::string();
    std::u16string u(text);
    std::optional<std::wstring> wide = qelwin::Utf16ToWide(u);
    return qelwin::WideToUtf8Lossy(wide ? *wide : std::wstring());
}

LogRecord* Accept(void* handle)
{
    if (handle == nullptr)
        return nullptr;
    WriterState& state = State();
    std::lock_guard<std::mutex> lock(state.recordsMutex);
    if (state.records.count(handle) == 0)
        return nullptr;
    LogRecord* record = static_cast<LogRecord*>(handle);
    if (record->size != sizeof(LogRecord) || record->tag != kRecordTag)
        return nullptr;
    return record;
}

int Create(const char16_t* name, void** handle)
{
    if (handle == nullptr)
        return 0;
    LogRecord* record = new (std::nothrow) LogRecord();
    if (record == nullptr)
        return 0;
    record->size = sizeof(LogRecord);
    record->tag = kRecordTag;
    WriterState& state = State();
    {
        std::lock_guard<std::mutex> lock(state.fileMutex);
        record->threshold = state.threshold;
        record->filePath = state.path;
        record->options = state.options;
    }
    record->name = FromUtf16(name);
    if (record->name.empty())
        record->name = "null";
    {
        std::lock_guard<std::mutex> lock(state.recordsMutex);
        state.records.insert(record);
    }
    *handle = record;
    return 1;
}

void Release(void* handle)
{
    WriterState& state = State();
    {
        std::lock_guard<std::mutex> lock(state.recordsMutex);
        if (state.records.erase(handle) == 0)
            return;
    }
    delete static_cast<LogRecord*>(handle);
}

int Enabled(void* handle, int level)
{
    LogRecord* record = Accept(handle);
    return record != nullptr && record->threshold >= level ? 1 : 0;
}

// A file in a folder that others can write may be a planted link, FIFO or
// somebody else's file: such a record takes only its owner's regular file.
FILE* OpenForAppend(const LogRecord& record)
{
    if (!record.options.ownFileOnly)
        return std::fopen(record.filePath.c_str(), "abe");
    const int fd = ::open(record.filePath.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC,
                          0600);
    if (fd < 0)
        return nullptr;
    struct stat info {};
    if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode) || info.st_uid != ::geteuid()) {
        ::close(fd);
        return nullptr;
    }
    FILE* file = ::fdopen(fd, "a");
    if (file == nullptr)
        ::close(fd);
    return file;
}

void Write(void* handle, int level, const char16_t* text)
{
    static const char* const names[] = {"???", "FATAL", "ERROR", "WARN", "INFO", "DEBUG"};
    LogRecord* record = Accept(handle);
    if (record == nullptr || level > record->threshold)
        return;
    const qelwin::SystemTime t = qelwin::LocalTimeNow();
    const int savedErrno = errno;
    const uint32_t savedLastError = qelwin::GetLastError();
    const std::string line = FromUtf16(text);
    {
        std::lock_guard<std::mutex> lock(State().fileMutex);
        if (FILE* file = OpenForAppend(*record)) {
            std::fprintf(file, "%04u-%02u-%02u %02u:%02u:%02u,%03u [%lu-%lu] %-5s %s - ", t.year, t.month, t.day,
                         t.hour, t.minute, t.second, t.milliseconds,
                         static_cast<unsigned long>(qelwin::CurrentProcessId()),
                         static_cast<unsigned long>(qelwin::CurrentThreadId()),
                         names[level >= 1 && level <= 5 ? level : 0], record->name.c_str());
            std::fwrite(line.data(), 1, line.size(), file);
            std::fputs(record->options.lineEnd.c_str(), file);
            const long end = std::ftell(file);
            std::fclose(file);
            const size_t keep = State().trimKeep;
            if (keep != 0 && end > 0 && static_cast<size_t>(end) > 2 * keep)
                TrimLogFile(record->filePath, keep);
        }
    }
    qelwin::SetLastError(savedLastError);
    errno = savedErrno;
}

} // namespace

void SetLogFileThreshold(int threshold)
{
    std::lock_guard<std::mutex> lock(State().fileMutex);
    State().threshold = threshold;
}

void SetLogFileTrim(size_t keep)
{
    std::lock_guard<std::mutex> lock(State().fileMutex);
    State().trimKeep = keep;
}

void SetLogFile(const std::string& path)
{
    std::lock_guard<std::mutex> lock(State().fileMutex);
    State().threshold = 5;
    State().path = path;
}

void SetLogFileOptions(const LogFileOptions& options)
{
    std::lock_guard<std::mutex> lock(State().fileMutex);
    State().options = options;
}

const LogCallbacks& LogFileCallbacks()
{
    static const LogCallbacks table = {
        Create,
        Release,
        [](void* h) { return Enabled(h, 1); },
        [](void* h) { return Enabled(h, 2); },
        [](void* h) { return Enabled(h, 3); },
        [](void* h) { return Enabled(h, 4); },
        [](void* h) { return Enabled(h, 5); },
        [](void* h, const char16_t* t) { Write(h, 1, t); },
        [](void* h, const char16_t* t) { Write(h, 2, t); },
        [](void* h, const char16_t* t) { Write(h, 3, t); },
        [](void* h, const char16_t* t) { Write(h, 4, t); },
        [](void* h, const char16_t* t) { Write(h, 5, t); },
    };
    return table;
}

bool TrimLogFile(const std::string& path, size_t keep)
{
    FILE* in = std::fopen(path.c_str(), "rbe");
    if (in == nullptr)
        return false;
    if (std::fseek(in, 0, SEEK_END) != 0) {
        std::fclose(in);
        return false;
    }
    const long size = std::ftell(in);
    if (size < 0 || static_cast<size_t>(size) <= keep) {
        std::fclose(in);
        return size >= 0;
    }
    std::vector<char> tail(keep);
    const bool read = std::fseek(in, size - static_cast<long>(keep), SEEK_SET) == 0 &&
                      std::fread(tail.data(), 1, keep, in) == keep;
    std::fclose(in);
    if (!read)
        return false;
    // The kept part replaces the file whole: a failed write leaves the log
    // as it was.
    return qelwin::ReplaceFileContent(path, tail.data(), keep, qelwin::ReplaceOptions::OfOpenedFile());
}

} // namespace QelCrypt2Lib
