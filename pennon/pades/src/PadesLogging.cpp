/*
 * Holds the library's one log domain, connects it to the host's callbacks, and builds the version
 * text that VersionLogger writes at debug level.
 */
#include "pades/PadesLogging.h"

#ifndef QEL_PADES2_REVISION
// Used when the build does not define a revision.
#define QEL_PADES2_REVISION "unknown"
#endif

namespace QelPades2Lib {
namespace {

// Goes through unsigned char so that bytes from 0x80 up are not sign-extended into wrong wide
// characters.
std::wstring Widened(const char* text)
{
    std::wstring wide;
    for (; *text != '\0'; ++text)
        wide += static_cast<wchar_t>(static_cast<unsigned char>(*text));
    return wide;
}

} // namespace

QelCrypt2Lib::LogDomain& PadesLogDomain()
{
    // Created on first use, so loggers can ask for it during static initialisation.
    static QelCrypt2Lib::LogDomain domain;
    return domain;
}

bool SetLoggingCallbacks(const QelCrypt2Lib::LogCallbacks* table)
{
    PadesLogDomain().SetLogCallbacks(table);
    PadesLogDomain().SetLogRootName(L"QelPades2");
    return true;
}

std::wstring GetVersionText()
{
    return L"Version:" + Widened("v2.10.14.0") + L",Revision:" + Widened(QEL_PADES2_REVISION) + L",Build date:" +
           Widened(__DATE__) + L",Build time:" + Widened(__TIME__);
}

VersionLogger::VersionLogger() : m_logger(L"VersionLogger") {}

void VersionLogger::Write() const
{
    if (!m_logger.IsDebugEnabled())
        return;
    m_logger.Debug(L"Version info ...");
    m_logger.DebugF(L"Version: %ls", GetVersionText().c_str());
}

} // namespace QelPades2Lib
