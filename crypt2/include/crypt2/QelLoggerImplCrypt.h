// The process-wide QelLog logger of the signing library: every QelLog line
// of the shared code reaches the host's callbacks through one Logger of the
// crypto library. Adds no lock: lines may come from several threads at once.
#pragma once

#include "crypt2/CryptLogging.h"

#include <common/QelLog.h>

#include <memory>
#include <string>

namespace QelCrypt2Lib {

class QelLoggerImplCrypt : public QelLog::LoggerImpl {
public:
    // Enter line now, "Exit function F, entered at file:line" (with
    // ", via exception" when an exception unwinds it) at the end.
    class FuncScope : public QelLog::LoggerImpl::FuncScope {
    public:
        FuncScope(const char* function, const char* file, int line, std::shared_ptr<QelLoggerImplCrypt> logger,
                  uint8_t level);
        ~FuncScope() override;

    private:
        const char* m_szFunction;
        const char* m_szFile;
        int m_nLine;
        std::shared_ptr<QelLoggerImplCrypt> m_pLogger;
        uint8_t m_nLevel;
    };

    // The logger of the crypto library's domain with that name; it copies
    // the host's table as installed now.
    explicit QelLoggerImplCrypt(const wchar_t* loggerName);
    ~QelLoggerImplCrypt() override;

    // Levels 1 fatal .. 5 debug; 6 and others write nothing. Text that is
    // not UTF-8 is written as "<conversion error>".
    void Write(uint8_t level, const std::string& text);
    void Log(uint8_t level, const std::string& text) override { Write(level, text); }
    // bad_weak_ptr when this logger is not owned by a shared pointer.
    std::unique_ptr<QelLog::LoggerImpl::FuncScope> CreateFuncScope(const char* file, int line, const char* function,
                                                                   uint8_t level) override;

    const Logger& GetLogger() const { return m_logger; }

private:
    Logger m_logger;
};

} // namespace QelCrypt2Lib
