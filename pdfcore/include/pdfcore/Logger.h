// The PDF engine's logging domain. The engine's loggers carry their full
// names ("QelPDFCore.PDFDoc"); its root name stays empty unless the
// installation gives one.
#pragma once

#include <common/Logger.h>

namespace QelPDFCoreLib {

using QelCrypt2Lib::LogCallbacks;

QelCrypt2Lib::LogDomain& PdfLogDomain();

// A null table clears the domain.
void SetLogCallbacks(const LogCallbacks* table);
void SetLogRootName(const wchar_t* name);
// The engine's logging start: installs the table; a null or empty root name
// leaves the root name as it is. Loggers made before keep their table.
bool PDFCoreInitializeLogging(const LogCallbacks* table, const wchar_t* rootName);

// A logger of the engine's domain.
class Logger : public QelCrypt2Lib::Logger {
public:
    explicit Logger(const wchar_t* name) : QelCrypt2Lib::Logger(PdfLogDomain(), name) {}
};

} // namespace QelPDFCoreLib
