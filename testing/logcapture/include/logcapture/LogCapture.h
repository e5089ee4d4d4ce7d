// A host logging table that records every logger made and every line
// written, installed into one library's logging domain for a test.
#pragma once

#include <common/Logger.h>

#include <string>
#include <vector>

namespace QelTesting {

struct LogLine {
    std::wstring logger;
    std::wstring level; // FATAL, ERROR, WARN, INFO, DEBUG
    std::wstring text;
};

class LogCapture {
public:
    // The recording table: levels above `enabledUpTo` (1 fatal .. 5 debug)
    // answer no.
    static QelCrypt2Lib::LogCallbacks Table(int enabledUpTo = 5);

    // Clears the records and installs Table(enabledUpTo); the destructor
    // clears the domain's table.
    explicit LogCapture(QelCrypt2Lib::LogDomain& domain, int enabledUpTo = 5);
    ~LogCapture();
    LogCapture(const LogCapture&) = delete;
    LogCapture& operator=(const LogCapture&) = delete;

    static std::vector<LogLine>& Lines();
    static std::vector<std::wstring>& Created();
    static int& Releases();
    std::vector<LogLine> LinesOf(const std::wstring& logger) const;

private:
    QelCrypt2Lib::LogDomain& m_domain;
};

} // namespace QelTesting
