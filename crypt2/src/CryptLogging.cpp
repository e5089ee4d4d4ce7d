/*
 * Keeps the library's single log domain and logger, usable with defaults before InitializeLogging
 * runs.
 */
#include "crypt2/CryptLogging.h"

#include <memory>

namespace QelCrypt2Lib {
namespace {

std::unique_ptr<Logger>& LibraryLoggerSlot()
{
    static std::unique_ptr<Logger> logger(new Logger());
    return logger;
}

} // namespace

LogDomain& CryptLogDomain()
{
    static LogDomain domain;
    return domain;
}

bool InitializeLogging(const LogCallbacks* table)
{
    CryptLogDomain().SetLogCallbacks(table);
    CryptLogDomain().SetLogRootName(L"QelCrypt2");
    // Destroys the previous logger, so references obtained earlier from LibraryLogger become
    // invalid.
    LibraryLoggerSlot().reset(new Logger(CryptLogDomain(), L".QelCrypt2"));
    return true;
}

const Logger& LibraryLogger()
{
    return *LibraryLoggerSlot();
}

} // namespace QelCrypt2Lib
