// The module's two log channels: "Pkcs11" (the provider's own lines) and
// "Pkcs11-core" (the card core's lines), both into Global/LogFile.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "core/CoreLog.h"

namespace Tarnel {
namespace Pkcs11 {

Core::CoreLogTarget& GetPkcs11LogTarget();

// Names both channels and gives them the file and their levels; an empty
// file name leaves both silent.
void SetUpLogChannels(const char* logFile, int levelPkcs11, int levelCore);

// One line on the "Pkcs11" channel at `level` (1 error, 2 warning, 3 info;
// level 4 is never written).
void LogPkcs11(int level, const char* format, ...) QEL_PRINTF_FORMAT(2, 3);

// The same, followed by a hexadecimal dump of `data` in the core log's dump
// layout (16 bytes a line).
void LogPkcs11Dump(int level, const void* data, size_t length, const char* format, ...) QEL_PRINTF_FORMAT(4, 5);

// While one lives, the calling thread writes only error lines (level 1) on
// the "Pkcs11" channel; the other threads keep their level.
class Pkcs11LogErrorsOnly {
public:
    Pkcs11LogErrorsOnly();
    ~Pkcs11LogErrorsOnly();
    Pkcs11LogErrorsOnly(const Pkcs11LogErrorsOnly&) = delete;
    Pkcs11LogErrorsOnly& operator=(const Pkcs11LogErrorsOnly&) = delete;
};

// The dump lines alone, each ending in '\n'.
std::string FormatDump(const uint8_t* data, size_t length);

} // namespace Pkcs11
} // namespace Tarnel
