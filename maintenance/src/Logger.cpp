#include "maintenance/Logger.h"
#include "maintenance/Directory.h"

#include <common/LogFileWriter.h>
#include <platform/TextConv.h>

#include <cstdarg>
#include <cwchar>
#include <memory>
#include <mutex>
#include <unistd.h>

namespace QelMaintenance {
namespace {

constexpr size_t kFormatChars = 1024;
const wchar_t kTooLong[] = L"Message too long.";

QelCrypt2Lib::LogDomain& Domain()
{
    static QelCrypt2Lib::LogDomain* domain = new QelCrypt2Lib::LogDomain();
    return *domain;
}

struct GlobalSlot {
    std::mutex mutex;
    std::unique_ptr<Logger> logger{new Logger(nullptr)};
};

GlobalSlot& Global()
{
    static GlobalSlot* slot = new GlobalSlot();
    return *slot;
}

// Formats into room for kFormatChars characters without touching the heap.
template <typename Write>
void WriteFormatted(Write write, const wchar_t* format, va_list args)
{
    wchar_t buffer[kFormatChars];
    const wchar_t* text = kTooLong;
    if (format != nullptr) {
        const int n = std::vswprintf(buffer, kFormatChars, format, args);
        if (n > 0 && static_cast<size_t>(n) < kFormatChars)
            text = buffer;
    }
    write(text);
}

} // namespace

Logger::Logger(const wchar_t* name) : m_logger(Domain(), name) {}

#define QEL_MAINTENANCE_PRINTF(method)                                              \
    void Logger::method(const wchar_t* format, ...) const                           \
    {                                                                               \
        va_list args;                                                               \
        va_start(args, format);                                                     \
        WriteFormatted([this](const wchar_t* text) { m_logger.method(text); }, format, args); \
        va_end(args);                                                               \
    }

QEL_MAINTENANCE_PRINTF(Error)
QEL_MAINTENANCE_PRINTF(Warning)
QEL_MAINTENANCE_PRINTF(Info)
QEL_MAINTENANCE_PRINTF(Debug)

#undef QEL_MAINTENANCE_PRINTF

void SetUpLogging(const QelCrypt2Lib::LogCallbacks* callbacks)
{
    Domain().SetLogCallbacks(callbacks);
    Domain().SetLogRootName(L"QelMaintenance");
    std::unique_ptr<Logger> logger(new Logger(L".QelMaintenance"));
    std::lock_guard<std::mutex> lock(Global().mutex);
    Global().logger.swap(logger);
}

const Logger& GlobalLogger()
{
    std::lock_guard<std::mutex> lock(Global().mutex);
    return *Global().logger;
}

std::string GetLogFilePath(const std::wstring& mode)
{
    Directory programData;
    programData.SetSpecialFolder(kFolderIdProgramData);
    Directory folder;
    folder.Create(programData.GetFullPath(), L"Qel Maintenance2");
    return qelwin::WideToUtf8Lossy(folder.GetFullPath() + L"QelMaintenance2-" + mode + L".log");
}

void StartLogging(const std::wstring& mode)
{
    // The loader writes its log in the same folder as its own user: root
    // writes only a file of its own there, never through a link.
    if (::geteuid() == 0) {
        QelCrypt2Lib::LogFileOptions options;
        options.ownFileOnly = true;
        QelCrypt2Lib::SetLogFileOptions(options);
    }
    QelCrypt2Lib::SetLogFile(GetLogFilePath(mode));
    SetUpLogging(&QelCrypt2Lib::LogFileCallbacks());
}

} // namespace QelMaintenance
