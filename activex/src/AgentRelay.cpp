#include "activex/AgentRelay.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <limits.h>
#include <poll.h>
#include <stdexcept>
#include <unistd.h>

#include "activex/AgentDiscovery.h"
#include "activex/AxException.h"
#include "common/LoggedUrl.h"
#include "activex/AxLog.h"
#include "activex/Directive.h"
#include "platform/DetachedProcess.h"
#include "platform/Folders.h"
#include "platform/LastError.h"
#include "platform/TextConv.h"
#include "platform/WinError.h"
#include "platform/WinInet.h"
#include "platform/WriteAll.h"

namespace qelax {

const char kComponentVersion[] = "1.2.0.0";
const char kComponentId[] = "QelPKIServiceActiveX";

namespace {

constexpr int kOutputPipeBytes = 0x100000;
constexpr int kInputPipeBytes = 0x400000;
constexpr size_t kReadBlock = 1000;
constexpr int32_t kEFail = static_cast<int32_t>(0x80004005);

void CloseFd(int& fd) {
    if (fd >= 0)
        close(fd);
    fd = -1;
}

std::string LittleEndian(uint32_t value) {
    std::string bytes(4, '\0');
    for (int i = 0; i < 4; ++i)
        bytes[i] = static_cast<char>((value >> (8 * i)) & 0xFF);
    return bytes;
}

} // namespace

AgentRelay::AgentRelay(std::function<void()> messageReady, CookieReader readCookie)
    : messageReady_(std::move(messageReady)), readCookie_(std::move(readCookie)) {
    if (!readCookie_)
        readCookie_ = [this](const std::string& url, const std::string& name, std::string& cookie) {
            return GetCookieData(url, name, cookie);
        };
}

AgentRelay::~AgentRelay() {
    FinalRelease();
    if (reader_.joinable()) {
        const char stop = 1;
        ssize_t ignored = write(stopWrite_, &stop, 1);
        (void)ignored;
        reader_.join();
    }
    AxInfo("~CQelPKIServiceControl");
    for (int* fd : {&inRead_, &inWrite_, &outRead_, &outWrite_, &stopRead_, &stopWrite_})
        CloseFd(*fd);
}

template <class Body>
bool AgentRelay::Guarded(Operation operation, Body body) {
    const char* prefix = operation == Operation::SendMessage ? "standard exception: " : "standart exception: ";
    try {
        body();
        return true;
    } catch (const AxException& e) {
        Fail(operation, e.Code(), "AxExtension: " + e.ErrorText());
    } catch (const std::exception& e) {
        const char* what = e.what();
        Fail(operation, AX_UNSPECIFIED, prefix + std::string(what != nullptr && *what ? what : "Unknown exception"));
    } catch (...) {
        Fail(operation, AX_UNSPECIFIED, "AxExtension: " + AxException(AX_UNSPECIFIED, "").ErrorText());
    }
    return false;
}

void AgentRelay::Fail(Operation operation, int32_t code, const std::string& report) {
    AxError(report);
    SendErrorToPage(code, report);
    switch (operation) {
    case Operation::Construction:
        AxInfo("CQelPKIServiceControl: error message send. Finishing the loop.");
        break;
    case Operation::Reader:
        AxInfo("ReadFromHostSTDOUT: error message send. Finishing the loop.");
        break;
    case Operation::SendMessage:
        AxInfo("SendMessage: error message send. Finishing the loop.");
        break;
    }
    FinalRelease();
}

void AgentRelay::Start() {
    Guarded(Operation::Construction, [this] {
        const std::string programData = qelwin::ProgramDataFolder();
        if (programData.empty())
            throw AxException(AX_LOG_PATH, "Unable to get ProgramData path");
        StartAxLog(programData + "/Qel REVOduroruVodu/logax.txt");
        AxInfo("CQelPKIServiceControl: start");
        AxInfo(std::string("CQelPKIServiceControl: component version: ") + kComponentVersion);
        AxInfo(std::string("CQelPKIServiceControl: component Id: ") + kComponentId);
        std::string manifest;
        if (!GetManifestFilePath(manifest))
            throw AxException(AX_HOST_PATH, "CQelPKIServiceControl: unable to get manifest path from registry.");
        if (!GetHostFilePath(hostPath_, manifest))
            throw AxException(AX_HOST_PATH, "CQelPKIServiceControl: unable to get host path from manifest.");
        AxInfo("CQelPKIServiceControl: host path: " + hostPath_);
        CreatePipes();
        CreateHostProcess();
        reader_ = std::thread([this] { ReadFromHostSTDOUT(); });
    });
}

void AgentRelay::CreatePipes() {
    int fds[2];
    if (pipe2(fds, O_CLOEXEC) != 0)
        throw AxException(AX_PIPE, "CQelPKIServiceControl: STDOUT CreatePipe.");
    outRead_ = fds[0];
    outWrite_ = fds[1];
    fcntl(outRead_, F_SETPIPE_SZ, kOutputPipeBytes); // a smaller buffer only slows the agent
    if (pipe2(fds, O_CLOEXEC) != 0)
        throw AxException(AX_PIPE, "CQelPKIServiceControl: STDIN CreatePipe.");
    inRead_ = fds[0];
    inWrite_ = fds[1];
    fcntl(inWrite_, F_SETPIPE_SZ, kInputPipeBytes);
    if (pipe2(fds, O_CLOEXEC) != 0)
        throw AxException(AX_PIPE, "CQelPKIServiceControl: STDOUT CreatePipe.");
    stopRead_ = fds[0];
    stopWrite_ = fds[1];
}

void AgentRelay::CreateHostProcess() {
    AxInfo("CreateHostProcess: start");
    const std::string commandLine = AgentCommandLine(hostPath_, kComponentId);
    const std::optional<std::u16string> utf16 = qelwin::WideToUtf16(qelwin::Utf8ToWideLossy(commandLine));
    if (!utf16 || utf16->size() > kMaxCommandLineChars) {
        AxError("CreateHostProcess: command line too long.");
        throw AxException(AX_UNSPECIFIED, "CreateHostProcess: could not start host process with CreateProcess.");
    }
    AxDebug("CreateHostProcess: IEIsProtectedModeProcess");
    if (IsProtectedModeProcess()) {
        AxWarning("CreateHostProcess: IE is running in Protected Mode.");
        throw AxException(AX_INTEGRITY, "CreateHostProcess: IE process is running in Protected Mode.");
    }
    AxDebug("CreateHostProcess: IE process is NOT running in protected mode");
    AxDebug("CreateHostProcess: IsIEProcessIntegrityLevelLow");
    if (IsIEProcessIntegrityLevelLow())
        throw AxException(AX_INTEGRITY, "CreateHostProcess: IE process is running in Low Integrity Level.");
    AxDebug("CreateHostProcess: starting host process with default integrity level");
    const pid_t agent = qelwin::StartChildProcess(
        AgentArguments(hostPath_, kComponentId), inRead_, outWrite_, [](pid_t child, int status) {
            AxInfo("CreateHostProcess: host process " + std::to_string(child) + " ended with exit code " +
                   std::to_string(status) + ".");
        });
    if (agent < 0)
        throw AxException(AX_UNSPECIFIED, "CreateHostProcess: could not start host process with CreateProcess.");
    AxInfo("CreateHostProcess: host process " + std::to_string(agent) + " started.");
}

AgentRelay::ReadResult AgentRelay::ReadExactly(char* buffer, size_t length) {
    size_t done = 0;
    while (done < length) {
        pollfd fds[2] = {{stopRead_, POLLIN, 0}, {outRead_, POLLIN, 0}};
        if (poll(fds, 2, -1) < 0) {
            if (errno == EINTR)
                continue;
            return ReadResult::Failed;
        }
        if (fds[0].revents != 0)
            return ReadResult::Stopped;
        if (fds[1].revents == 0)
            continue;
        const ssize_t got = read(outRead_, buffer + done, length - done);
        if (got < 0 && errno == EINTR)
            continue;
        if (got <= 0)
            return ReadResult::Failed;
        done += static_cast<size_t>(got);
    }
    return ReadResult::Done;
}

void AgentRelay::ReadFromHostSTDOUT() {
    bool stopped = false;
    while (!stopped && Guarded(Operation::Reader, [this, &stopped] {
        char header[4];
        ReadResult result = ReadExactly(header, sizeof header);
        if (result == ReadResult::Stopped) {
            stopped = true;
            return;
        }
        if (result == ReadResult::Failed)
            throw AxException(AX_HOST_IO, "ReadFromHostSTDOUT: could not fetch message length.");
        uint32_t raw = 0;
        for (int i = 3; i >= 0; --i)
            raw = (raw << 8) | static_cast<uint8_t>(header[i]);
        // The length counts as a signed number: 2^31 and more read nothing.
        const size_t length = raw >= 0x80000000u ? 0 : raw;
        if (length > kMaxHostOutputBytes)
            throw AxException(AX_HOST_IO, "ReadFromHostSTDOUT: maximum host output message size exceeded.");
        std::string text(length, '\0');
        size_t done = 0;
        while (done < length) {
            const size_t block = length - done >= kReadBlock ? kReadBlock : length - done;
            result = ReadExactly(&text[done], block);
            if (result == ReadResult::Stopped) {
                stopped = true;
                return;
            }
            if (result == ReadResult::Failed)
                throw AxException(AX_HOST_IO, block == kReadBlock
                                                  ? "ReadFromHostSTDOUT: could not read 1000 bytes host output."
                                                  : "ReadFromHostSTDOUT: could not read 1 byte host output.");
            done += block;
        }
        AxDebug("ReadFromHostSTDOUT: message from host: '" + AxMessageForLog(text) + "'");
        std::string content;
        const bool directive = CheckDirective(text, content);
        {
            std::lock_guard<std::mutex> lock(queueMutex_);
            if (directive && content == "extensionID") {
                AxInfo("ReadFromHostSTDOUT: extensionID request, answering.");
                WriteSmallFrameNow(ExtensionIdAnswer(kComponentId), false);
                return;
            }
            if (directive && content == "upgrading")
                AxInfo("ReadFromHostSTDOUT: message is 'upgrading' directive. No need to close the Ax component.");
            if (directive && content == "upgradingAx")
                AxInfo("ReadFromHostSTDOUT: message is 'upgradingAx' directive. Need to close component after "
                       "resending the directive to the page.");
            queue_.push_back(std::move(text));
        }
        if (messageReady_)
            messageReady_();
    })) {
    }
}

void AgentRelay::WriteToHostSTDIN(const std::string& text, const std::string& forLog) {
    if (text.size() > kMaxHostInputBytes) {
        AxError("WriteToHostSTDIN: maximum host input message size exceeded.");
        throw AxException(AX_HOST_IO, "maximum host input message size exceeded.");
    }
    std::lock_guard<std::mutex> lock(writeMutex_);
    if (finished_) {
        AxError("WriteToHostSTDIN: the relay has finished, message not sent.");
        return;
    }
    AxDebug("WriteToHostSTDIN: sending message: '" + forLog + "'");
    const std::string length = LittleEndian(static_cast<uint32_t>(text.size()));
    if (!qelwin::WriteAll(inWrite_, length.data(), length.size())) {
        AxError("WriteToHostSTDIN: could not write to file. Error " + std::to_string(errno));
        return;
    }
    AxDebug("WriteToHostSTDIN: message length(" + std::to_string(text.size()) + ") successfully written to pipe.");
    if (!qelwin::WriteAll(inWrite_, text.data(), text.size())) {
        AxError("WriteToHostSTDIN: could not write to file. Error " + std::to_string(errno));
        return;
    }
    AxDebug("WriteToHostSTDIN: successful");
}

void AgentRelay::WriteSmallFrameNow(const std::string& text, bool evenWhenFinished) {
    const std::string frame = LittleEndian(static_cast<uint32_t>(text.size())) + text;
    std::lock_guard<std::mutex> lock(writeMutex_);
    if (finished_ && !evenWhenFinished) {
        AxError("WriteToHostSTDIN: the relay has finished, message not sent.");
        return;
    }
    AxDebug("WriteToHostSTDIN: sending message: '" + AxMessageForLog(text) + "'");
    // A frame this small goes into the pipe whole or not at all: a pipe that
    // is full (nobody reads the agent's input any more) never blocks the caller.
    pollfd fd{inWrite_, POLLOUT, 0};
    if (inWrite_ < 0 || frame.size() > PIPE_BUF || poll(&fd, 1, 0) != 1 || !(fd.revents & POLLOUT) ||
        write(inWrite_, frame.data(), frame.size()) != static_cast<ssize_t>(frame.size())) {
        AxError("WriteToHostSTDIN: could not write to file. Error " + std::to_string(errno));
        return;
    }
    AxDebug("WriteToHostSTDIN: successful");
}

void AgentRelay::WriteToPage(const std::string& text) {
    {
        std::lock_guard<std::mutex> lock(queueMutex_);
        queue_.push_back(text);
    }
    if (messageReady_)
        messageReady_();
}

void AgentRelay::SendErrorToPage(int32_t code, const std::string& report) {
    WriteToPage(ErrorMessageForPage(code, report));
}

void AgentRelay::FinalRelease() {
    AxInfo("FinalRelease: start, sending close directive to the host.");
    if (finished_.exchange(true)) {
        AxInfo("FinalRelease: the relay has finished already.");
        return;
    }
    WriteSmallFrameNow(CloseDirective(), true);
}

int32_t AgentRelay::SendMessage(const std::optional<std::string>& message) {
    if (message && message->empty()) {
        AxWarning("SendMessage: zero message length");
        return 0;
    }
    const bool ok = Guarded(Operation::SendMessage, [this, &message] {
        if (!message)
            throw std::runtime_error("the page's message is no valid UTF-16 text");
        const std::string& text = *message;
        AxDebug("SendMessage: received message from page: '" + AxMessageForLog(text) + "'");
        std::string content;
        if (!CheckDirective(text, content)) {
            WriteToHostSTDIN(text, AxMessageForLog(text));
            return;
        }
        if (content == "connectExtension") {
            AxInfo("SendMessage: connectExtension directive received.");
            WriteToPage(ConnectExtensionAnswer());
        } else if (content == "extensionVersion") {
            AxInfo("SendMessage: extensionVersion directive received.");
            WriteToPage(ExtensionVersionAnswer(kComponentVersion));
        } else if (CheckPurposeCookie(text)) {
            AxInfo("SendMessage: cookie directive received.");
            const std::string call = CompleteCookieCall(text, readCookie_);
            WriteToHostSTDIN(call, "completed cookie call of " + std::to_string(call.size()) + " bytes");
        } else {
            throw AxException(AX_HOST_IO, "SendMessage: unknown directive.");
        }
    });
    return ok ? 0 : kEFail;
}

std::optional<std::string> AgentRelay::GetMessage() {
    std::lock_guard<std::mutex> lock(queueMutex_);
    std::optional<std::string> message;
    if (!queue_.empty()) {
        message = std::move(queue_.front());
        queue_.pop_front();
    }
    AxInfo("GetMessage: remaining messages " + std::to_string(queue_.size()));
    return message;
}

size_t AgentRelay::MessageAvailable() {
    std::lock_guard<std::mutex> lock(queueMutex_);
    AxDebug("MessageAvailable: " + std::to_string(queue_.size()) + " messages available");
    return queue_.size();
}

bool AgentRelay::GetCookieData(const std::string& url, const std::string& name, std::string& cookie) {
    const std::wstring wideUrl = qelwin::Utf8ToWideLossy(url);
    const std::wstring wideName = qelwin::Utf8ToWideLossy(name);
    qelwin::DWORD size = 0;
    if (!qelwin::InternetGetCookieEx(wideUrl, wideName, nullptr, &size, qelwin::INTERNET_COOKIE_HTTPONLY)) {
        const uint32_t error = qelwin::GetLastError();
        if (error == static_cast<uint32_t>(qelwin::ERROR_INSUFFICIENT_BUFFER))
            AxDebug("GetCookieData: Insufficient buffer size error while retrieving cookie data.");
        else if (error == static_cast<uint32_t>(qelwin::ERROR_NO_MORE_ITEMS))
            AxDebug("GetCookieData: No cookie item available for url: " + qelstd::LoggedUrl(url) + ", name: " + name);
        else if (error == static_cast<uint32_t>(qelwin::ERROR_INVALID_PARAMETER))
            AxError("GetCookieData: Invalid parameter error");
        return false;
    }
    std::wstring data(size, L'\0');
    if (!qelwin::InternetGetCookieEx(wideUrl, wideName, &data[0], &size, qelwin::INTERNET_COOKIE_HTTPONLY)) {
        AxError("GetCookieData: Failed to retrieve data for: " + qelstd::LoggedUrl(url) + ", " + name);
        return false;
    }
    data.resize(size);
    cookie = qelwin::WideToUtf8Lossy(data);
    AxDebug("GetCookieData: cookie data retrieved for url: " + qelstd::LoggedUrl(url) + ", name: " + name);
    return true;
}

} // namespace qelax
