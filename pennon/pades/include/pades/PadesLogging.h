// The PAdES library's logging domain (root name "QelPades2") and its
// loggers, named after the classes that own them ("SignerPades" reaches the
// host as "QelPades2.SignerPades").
#pragma once

#include <common/Logger.h>

#include <string>

namespace QelPades2Lib {

QelCrypt2Lib::LogDomain& PadesLogDomain();

// Copies the host's table (null clears it) and sets the root name; true.
bool SetLoggingCallbacks(const QelCrypt2Lib::LogCallbacks* table);

class Logger : public QelCrypt2Lib::Logger {
public:
    explicit Logger(const wchar_t* name) : QelCrypt2Lib::Logger(PadesLogDomain(), name) {}
};

// "Version:v2.10.14.0,Revision:<revision>,Build date:<date>,Build time:<time>".
std::wstring GetVersionText();

// The logger "VersionLogger": with its debug level on, writes
// "Version info ..." and "Version: <version text>".
class VersionLogger {
public:
    VersionLogger();
    void Write() const;

private:
    Logger m_logger;
};

} // namespace QelPades2Lib
