// A file's SHA-1 value as 40 upper-case hexadecimal digits (empty when not
// set), the text form the upgrade library uses too.
#pragma once

#include "maintenance/Logger.h"

#include <string>

namespace QelMaintenance {

class Sha1Hash {
public:
    Sha1Hash();
    Sha1Hash(const Sha1Hash& other);
    Sha1Hash& operator=(const Sha1Hash& other);

    // The process-wide digest, fetched once at start (114 when it cannot
    // be) and released at exit.
    static void Initialize();
    static void UnInitialize();

    // Hexadecimal text up to its first NUL, any case. A length other than
    // 40 raises 100 and keeps the old value; a character that is not a
    // hexadecimal digit raises 100 and clears it.
    void LoadFromString(const char* text);
    // The digest of the whole file: 116 when it cannot be opened, 117 when
    // hashing fails.
    void CalcFromFile(const std::wstring& path);
    std::string Print() const { return m_text; }

private:
    std::string m_text;
    Logger m_log;
};

} // namespace QelMaintenance
