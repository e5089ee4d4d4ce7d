// A host logging table that records every logger and line, for tests.
#pragma once

#include "pdfcore/Logger.h"

#include <string>
#include <vector>

namespace QelPDFCoreLib::test {

struct LogLine {
    std::wstring logger;
    std::wstring level;
    std::wstring text;
};

class LogCapture {
public:
    // Installs the recording table; levels above minLevel (1 fatal .. 5 debug) are off.
    explicit LogCapture(int enabledUpTo = 5);
    ~LogCapture();

    static std::vector<LogLine>& Lines();
    static std::vector<std::wstring>& Created();
    static int& Releases();
    std::vector<LogLine> LinesOf(const std::wstring& logger) const;
};

} // namespace QelPDFCoreLib::test
