// The agent's end of the native-messaging channel: the receive loop,
// directives, confirms and the chunked responses.
#pragma once

#include <deque>
#include <map>
#include <mutex>
#include <string>

#include "agent/AgentLog.h"
#include "agent/CallPerformer.h"
#include "agent/JsonMessage.h"
#include "agent/MessageQueue.h"
#include "agent/NativeFrame.h"

namespace QelREVOduroruVodu {

constexpr size_t kChunkSize = 999500;

std::string BuildResponseChunk(const std::string& id, size_t count, size_t number, const std::string& part);
// `content` is already Base64.
void SendErrorMessage(int code, const std::string& content);
void RequestExtensionId();
void SendUpgradingDirective();
void SendUpgradingAxDirective();

// The worker thread's routine.
void CallWorkerThread(MessageQueue& queue, class Receiver& receiver);

class Receiver {
public:
    // `browserExtensionId` is the ID the browser named when it started the
    // agent (empty when it named none); an announced ID must match it.
    Receiver(CallPerformer& performer, ByteSource& input, uint32_t maxFrameLength,
             const std::string& browserExtensionId);
    virtual ~Receiver() = default;
    Receiver(const Receiver&) = delete;
    Receiver& operator=(const Receiver&) = delete;

    // Runs until "close"; the worker thread is stopped and joined before it
    // returns or throws.
    void Start();
    std::string ReadStdinMessage();
    void ProcessCall(const JsonMessage& message);
    void ProcessConfirm(const JsonMessage& message);
    bool IsExpectedConfirm(const JsonMessage& confirm, const std::string& chunk);
    void ProcessDirective(const std::string& content);
    void SetRun(bool run);
    std::string GetExtensionId();

private:
    bool Running();

    std::map<std::string, std::deque<std::string>> m_pending;
    std::mutex m_tableMutex;
    bool m_run = false;
    std::string m_extensionId;
    std::mutex m_receiverMutex; // run flag and extension ID
    LogChannel m_log;
    CallPerformer& m_performer;
    ByteSource& m_input;
    uint32_t m_maxFrameLength;
    std::string m_browserExtensionId;
};

} // namespace QelREVOduroruVodu
