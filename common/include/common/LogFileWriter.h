// The log file writer behind a host's table of log entry points: each logger
// the table creates is a record with its name, the threshold and the file of
// the moment; each line is appended to that file in UTF-8 and closed again:
// "YYYY-MM-DD hh:mm:ss,mmm [pid-tid] LEVEL name - text" and CR LF.
// A missing folder or an unopenable file drops the line; writing never
// changes errno or the thread's last error.
#pragma once

#include <common/Logger.h>

#include <string>

namespace QelCrypt2Lib {

// The threshold of records made from now on: 1 FATAL .. 5 DEBUG.
void SetLogFileThreshold(int threshold);
// Threshold 5 and this file for records made from now on.
void SetLogFile(const std::string& path);
// How records made from now on write: their line end, and whether the file
// must be the process owner's own regular file (opened without following a
// symbolic link, created 0600; any other file gets no line). By default CR LF
// and any file.
struct LogFileOptions {
    std::string lineEnd = "\r\n";
    bool ownFileOnly = false;
};
void SetLogFileOptions(const LogFileOptions& options);
// While the process runs, a file that a line makes longer than twice `keep`
// bytes is cut back to its last `keep` bytes, as TrimLogFile does; 0 (the
// default) never cuts.
void SetLogFileTrim(size_t keep);
// The twelve entry points over the file writer.
const LogCallbacks& LogFileCallbacks();
// Cuts the file to its last `keep` bytes when it is longer; false when it
// cannot be read or rewritten.
bool TrimLogFile(const std::string& path, size_t keep = 50000);

} // namespace QelCrypt2Lib
