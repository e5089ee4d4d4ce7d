#include "agent/Receiver.h"
#include "agent/AgentText.h"
#include "agent/HostException.h"
#include "agent/OutputWait.h"

#include <cmath>
#include <exception>
#include <thread>

namespace QelREVOduroruVodu {
namespace {

// Stops the worker thread and waits for it, whichever way the loop ends.
class WorkerGuard {
public:
    WorkerGuard(MessageQueue& queue, Receiver& receiver)
        : m_queue(queue), m_thread([&queue, &receiver] { CallWorkerThread(queue, receiver); })
    {
    }
    ~WorkerGuard()
    {
        // A worker waiting for a reader that no longer reads gives up in time.
        LimitOutputWait(kOutputGraceAtEnd);
        m_queue.SetStop();
        m_queue.Signal();
        m_thread.join();
    }
    WorkerGuard(const WorkerGuard&) = delete;
    WorkerGuard& operator=(const WorkerGuard&) = delete;

private:
    MessageQueue& m_queue;
    std::thread m_thread;
};

} // namespace

std::string BuildResponseChunk(const std::string& id, size_t count, size_t number, const std::string& part)
{
    return "{\"id\":" + id + ",\"type\":\"response\",\"length\":" + std::to_string(count) +
           ",\"number\":" + std::to_string(number) + ",\"content\":\"" + part + "\"}";
}

void SendErrorMessage(int code, const std::string& content)
{
    SendStdoutMessage("{\"type\":\"error\",\"number\":" + std::to_string(code) + ",\"content\":\"" + content +
                      "\"}");
}

void RequestExtensionId()
{
    SendStdoutMessage("{\"type\":\"directive\",\"content\":\"extensionID\"}");
}

void SendUpgradingDirective()
{
    SendStdoutMessage("{\"type\":\"directive\",\"content\":\"upgrading\"}");
}

void SendUpgradingAxDirective()
{
    SendStdoutMessage("{\"type\":\"directive\",\"content\":\"upgradingAx\"}");
}

void CallWorkerThread(MessageQueue& queue, Receiver& receiver)
{
    try {
        for (;;) {
            queue.Wait();
            if (queue.StopRequested())
                return;
            while (std::optional<JsonMessage> message = queue.Pop())
                receiver.ProcessCall(*message);
        }
    } catch (const HostException& e) {
        queue.StoreFailure(e);
    } catch (const std::exception& e) {
        queue.StoreFailure(HostException(10003, e.what()));
    } catch (...) {
        queue.StoreFailure(HostException(10003));
    }
    try {
        RequestExtensionId();
    } catch (...) {
        // the output is gone; the next read ends the agent
    }
}

Receiver::Receiver(CallPerformer& performer, ByteSource& input, uint32_t maxFrameLength,
                   const std::string& browserExtensionId)
    : m_log(L"Receiver"), m_performer(performer), m_input(input), m_maxFrameLength(maxFrameLength),
      m_browserExtensionId(browserExtensionId)
{
    SetRun(true);
}

bool Receiver::Running()
{
    std::lock_guard<std::mutex> lock(m_receiverMutex);
    return m_run;
}

void Receiver::Start()
{
    m_log.Debug(L"Start(): entered");
    MessageQueue queue;
    WorkerGuard worker(queue, *this);
    while (Running()) {
        const JsonMessage message = PreParse(ReadStdinMessage());
        queue.RaiseStoredFailure();
        if (message.type == "directive") {
            if (message.content == "close") {
                queue.SetStop();
                queue.Signal();
                m_log.Debug(L"Worker thread finished.");
            }
            ProcessDirective(message.content);
        } else if (message.type == "confirm") {
            ProcessConfirm(message);
        } else if (message.type == "call") {
            if (!IsDecimalId(message.id))
                throw HostException(10012, "PreParse: call id is not a decimal integer");
            queue.Push(message);
            queue.Signal();
        } else {
            throw HostException(10005, "Start(): detected message type: " + message.type);
        }
    }
    m_log.Debug(L"Start(): finished");
}

std::string Receiver::ReadStdinMessage()
{
    return ReadFrame(m_input, m_maxFrameLength);
}

void Receiver::ProcessCall(const JsonMessage& message)
{
    const std::string response = m_performer.Perform(DecodeBase64(message.content));
    const std::string encoded = EncodeBase64(response);
    size_t count = static_cast<size_t>(std::ceil(static_cast<double>(encoded.size()) / kChunkSize));
    if (count == 0)
        count = 1; // an empty response still goes out, as one empty chunk
    std::deque<std::string> chunks;
    for (size_t i = 1; i <= count; ++i)
        chunks.push_back(BuildResponseChunk(message.id, count, i, encoded.substr((i - 1) * kChunkSize, kChunkSize)));
    std::string first = chunks.front();
    {
        std::lock_guard<std::mutex> lock(m_tableMutex);
        m_pending[message.id] = std::move(chunks);
    }
    m_log.InfoF(L"ProcessCall(): sending messages in queue. Length of queue: %d", static_cast<int>(count));
    SendStdoutMessage(first);
}

void Receiver::ProcessConfirm(const JsonMessage& message)
{
    m_log.DebugF(L"ProcessConfirm(): received confirm %i/%i for message: %ls", static_cast<int>(message.number),
                 static_cast<int>(message.length), WLine(message.id).c_str());
    if (message.length < message.number)
        throw HostException(10014, "unexpected confirm message");
    std::string next;
    {
        std::lock_guard<std::mutex> lock(m_tableMutex);
        auto it = m_pending.find(message.id);
        if (it == m_pending.end() || it->second.empty()) {
            m_log.WarnF(L"ProcessConfirm(): no chunks are waiting for message: %ls. Confirm ignored.",
                        WLine(message.id).c_str());
            return;
        }
        std::deque<std::string>& chunks = it->second;
        if (IsExpectedConfirm(message, chunks.front())) {
            chunks.pop_front();
            if (chunks.empty()) {
                m_pending.erase(it);
                m_log.Debug(L"ProcessConfirm(): all responses were confirmed, deleting queue of chunks");
                return;
            }
            m_log.Debug(L"ProcessConfirm(): sending next chunk");
        } else {
            m_log.Warn(L"ProcessConfirm(): unexpected confirmation. Sending front chunk from queue again");
        }
        next = chunks.front();
    }
    SendStdoutMessage(next);
}

bool Receiver::IsExpectedConfirm(const JsonMessage& confirm, const std::string& chunk)
{
    const JsonMessage front = PreParse(chunk);
    if (front.id != confirm.id || front.number != confirm.number) {
        m_log.Warn(L"IsExpectedConfirm(): unexpected confirm message");
        return false;
    }
    return true;
}

void Receiver::ProcessDirective(const std::string& content)
{
    if (content == "close") {
        m_log.Info(L"ProcessDirective(): closing formula detected. Breaking the loop.");
        SetRun(false);
        return;
    }
    const std::string id = ReadExtensionIdDirective(content);
    if (id.empty()) {
        m_log.WarnF(L"ProcessDirective(): unknown directive received: %ls", WLine(content).c_str());
        return;
    }
    if (!m_browserExtensionId.empty() && id != m_browserExtensionId) {
        m_log.WarnF(L"ProcessDirective(): announced extension ID %ls, the browser named %ls", WLine(id).c_str(),
                    WLine(m_browserExtensionId).c_str());
        throw HostException(10030, "ProcessDirective(): announced extension ID is not the one the browser named");
    }
    std::lock_guard<std::mutex> lock(m_receiverMutex);
    m_extensionId = id;
    m_log.InfoF(L"ProcessDirective(): extension ID received: %ls", WLine(id).c_str());
}

void Receiver::SetRun(bool run)
{
    std::lock_guard<std::mutex> lock(m_receiverMutex);
    m_log.DebugF(L"SetRun: setting run receive loop to: %ls", run ? L"true" : L"false");
    m_run = run;
}

std::string Receiver::GetExtensionId()
{
    std::lock_guard<std::mutex> lock(m_receiverMutex);
    return m_extensionId;
}

} // namespace QelREVOduroruVodu
