// The crypto library's lines to the QelLog logger.
#pragma once

namespace QelCrypt2Lib {

void LogCryptError(const char* line);
void LogCryptDebug(const char* line);

// Debug-level enter/leave trace of one operation, named by its qualified name.
class CryptTraceScope {
public:
    CryptTraceScope(const char* file, int line, const char* function);
    ~CryptTraceScope();
    CryptTraceScope(const CryptTraceScope&) = delete;
    CryptTraceScope& operator=(const CryptTraceScope&) = delete;

private:
    void* m_scope = nullptr;
};

#define QEL_CRYPT_TRACE(name) ::QelCrypt2Lib::CryptTraceScope qelCryptTrace_(__FILE__, __LINE__, name)

} // namespace QelCrypt2Lib
