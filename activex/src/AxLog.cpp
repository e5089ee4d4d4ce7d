#include "activex/AxLog.h"

#include <memory>
#include <mutex>

#include <common/FrameForLog.h>
#include <common/LogFileWriter.h>
#include <common/Logger.h>

#include "platform/TextConv.h"

namespace qelax {

namespace {

constexpr size_t kKeepBytes = 50000;
constexpr size_t kLineChars = 10240;
constexpr size_t kCutChars = 10215;
constexpr char kTooLong[] = "...(message too long)";

struct LogState {
    std::mutex mutex;
    QelCrypt2Lib::LogDomain domain;
    std::unique_ptr<QelCrypt2Lib::Logger> logger{new QelCrypt2Lib::Logger()};
};

LogState& State() {
    static LogState* state = new LogState(); // used by reader threads until the process ends
    return *state;
}

std::wstring LineText(const std::string& text) {
    std::wstring wide = qelwin::Utf8ToWideLossy(text);
    if (wide.size() >= kLineChars) {
        wide.resize(kCutChars);
        wide += qelwin::Utf8ToWideLossy(kTooLong);
    }
    return wide;
}

template <class Write>
void Emit(const std::string& text, Write write) {
    const std::wstring line = LineText(text);
    std::lock_guard<std::mutex> lock(State().mutex);
    write(*State().logger, line.c_str());
}

} // namespace

void StartAxLog(const std::string& path) {
    QelCrypt2Lib::TrimLogFile(path, kKeepBytes);
    QelCrypt2Lib::LogFileOptions options;
    options.lineEnd = "\n";
    QelCrypt2Lib::SetLogFileOptions(options);
    QelCrypt2Lib::SetLogFile(path);
    LogState& state = State();
    std::lock_guard<std::mutex> lock(state.mutex);
    state.domain.SetLogCallbacks(&QelCrypt2Lib::LogFileCallbacks());
    state.domain.SetLogRootName(L"QelPKIServiceActiveX");
    state.logger.reset(new QelCrypt2Lib::Logger(state.domain, L".QelPKIServiceActiveX"));
}

void AxDebug(const std::string& text) {
    Emit(text, [](const QelCrypt2Lib::Logger& l, const wchar_t* t) { l.Debug(t); });
}
void AxInfo(const std::string& text) {
    Emit(text, [](const QelCrypt2Lib::Logger& l, const wchar_t* t) { l.Info(t); });
}
void AxWarning(const std::string& text) {
    Emit(text, [](const QelCrypt2Lib::Logger& l, const wchar_t* t) { l.Warning(t); });
}
void AxError(const std::string& text) {
    Emit(text, [](const QelCrypt2Lib::Logger& l, const wchar_t* t) { l.Error(t); });
}

std::string AxMessageForLog(const std::string& message) { return qelstd::FrameForLog(message, kLineChars); }

} // namespace qelax
