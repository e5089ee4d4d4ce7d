// The exports of libQelTarnelMinidriver.so: the two functions of the
// smart-card minidriver interface, and the in-process card context of the
// system's other modules.
#pragma once

#include <cstdint>

#include "platform/CardModuleInterface.h"

#define QEL_MINIDRIVER_EXPORT __attribute__((visibility("default")))

// The module's version record.
struct MinidriverVersion {
    uint32_t major;
    uint32_t minor;
    uint32_t build;
    uint32_t revision;
    const char* moduleName;
    const char* buildDate;
    const char* buildTime;
    const char* revisionText;
};

extern "C" {

QEL_MINIDRIVER_EXPORT qelwin::DWORD CardAcquireContext(qelwin::PCARD_DATA pCardData, qelwin::DWORD dwFlags);
QEL_MINIDRIVER_EXPORT qelwin::DWORD CardDeleteContext(qelwin::PCARD_DATA pCardData);

// Opens a PC/SC context and a connection to the reader, reads the ATR and
// acquires a version-7 table in the caller's memory; 0 or the failing code
// (nothing is left open then).
QEL_MINIDRIVER_EXPORT int32_t QelTarnelMinidriver_GetCardContext(const char* readerName,
                                                                 qelwin::PCARD_DATA cardData);
// Deletes the table's context and releases what GetCardContext opened.
QEL_MINIDRIVER_EXPORT int32_t QelTarnelMinidriver_DestoryContext(qelwin::PCARD_DATA cardData);
QEL_MINIDRIVER_EXPORT MinidriverVersion* QelTarnelMinidriver_GetVersion(MinidriverVersion* version);

} // extern "C"
