// The upgrade library's log kept in memory, its level, and the text of the
// update service's last error answer.
#pragma once

#include <cstdint>
#include <string>

#define QELUPGR_LOG_ERROR 1
#define QELUPGR_LOG_INFO 2
#define QELUPGR_LOG_DEBUG 3

// 0 writes nothing, 1 errors, 2 also information, 3 also debug lines.
// A level outside 0..3 returns 8010 and keeps the stored one.
int32_t SetLogLevel(int32_t level);
int32_t GetLogLevel();

// Makes the in-memory log the target of WriteLog; 8009 when the log has
// failed, else 0.
int32_t StartLog();
// Appends one line "dd.mm.yyyy hh:mm:ss LEVEL pid tid message"; the message
// follows the wide printf rules (%ls for wide texts) and is cut to 19999
// characters. Nothing is written before the first StartLog.
void WriteLog(int32_t level, const wchar_t* format, ...);
// The whole log; emptied afterwards when `clear` is set.
std::wstring ReadLog(bool clear);
void ClearLog();

void SetLastServerError(const std::wstring& code, const std::wstring& message);
void ClearLastServerError();
// Stays valid until the text is next set or cleared.
const wchar_t* GetLastServerError();
