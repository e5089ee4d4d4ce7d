// The logger that forwards the library's lines to the host's table of
// twelve logging callbacks.
#pragma once

#include "pki2/Export.h"
#include "pki2/Log.h"

#include <common/Logger.h>

#include <string>

namespace QelPKI2Lib {

class QELPKI2_EXPORT LoggerImplQelInterface : public LoggerImpl {
public:
    class FuncScope : public LoggerImpl::FuncScope {
    public:
        FuncScope(const char* sourceFile, int line, const char* functionName, int level, LoggerImpl* logger);
        ~FuncScope() override;

    private:
        LoggerImpl* m_logger;
        std::string m_functionName;
        int m_level;
    };

    // Copies the table and asks the host for the logger "CppLog"; a refusal
    // leaves this logger silent.
    explicit LoggerImplQelInterface(const QelCrypt2Lib::LogCallbacks* callbacks);
    ~LoggerImplQelInterface() override;

    void Write(int level, const std::wstring& text) override;
    LoggerImpl::FuncScope* CreateFuncScope(const char* sourceFile, int line, const char* functionName,
                                           int level) override;
    bool WritesLevelPrefix() const override { return true; }

private:
    QelCrypt2Lib::LogDomain m_domain;
    QelCrypt2Lib::Logger m_logger;
};

// The domain of the library's named callback loggers (root name "QelPKI2"
// once the host installed its table).
QELPKI2_EXPORT QelCrypt2Lib::LogDomain& PKI2LogDomain();

} // namespace QelPKI2Lib
