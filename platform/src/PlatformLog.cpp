/*
 * Sends log lines to a replaceable sink, or to stderr while none is set.
 */
#include "platform/PlatformLog.h"

#include <cstdio>
#include <mutex>

namespace qelwin {
namespace {

std::mutex& SinkMutex()
{
    static std::mutex mutex;
    return mutex;
}

PlatformLogSink& Sink()
{
    static PlatformLogSink sink;
    return sink;
}

} // namespace

void SetPlatformLogSink(PlatformLogSink sink)
{
    std::lock_guard<std::mutex> lock(SinkMutex());
    Sink() = std::move(sink);
}

void PlatformLog(const std::string& line)
{
    // Held while the sink runs, so a sink must not log or replace itself.
    std::lock_guard<std::mutex> lock(SinkMutex());
    if (Sink())
        Sink()(line);
    else
        std::fprintf(stderr, "%s\n", line.c_str());
}

} // namespace qelwin
