// The heart of the control: one agent process started on two pipes, the
// page queue, and the reader thread that relays the agent's frames to it.
// Every failure queues an error message for the page, sends the agent
// "close" and finishes the relay; after that nothing more is written to
// the agent.
#pragma once

#include <atomic>
#include <cstdint>
#include <deque>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <thread>

#include "activex/CookieCompletion.h"

namespace qelax {

extern const char kComponentVersion[];
extern const char kComponentId[];
// The largest frame the bridge writes, and the largest it accepts from the
// agent.
constexpr size_t kMaxHostInputBytes = 0x400000;
constexpr size_t kMaxHostOutputBytes = 64u * 1024 * 1024;

class AgentRelay {
public:
    // `messageReady` is called once for every queued message, from the
    // page's thread or the reader thread, with no lock held.
    explicit AgentRelay(std::function<void()> messageReady, CookieReader readCookie = {});
    // Sends "close" (unless the relay already finished), stops and joins the
    // reader, then closes the pipes.
    ~AgentRelay();
    AgentRelay(const AgentRelay&) = delete;
    AgentRelay& operator=(const AgentRelay&) = delete;

    // The construction steps: log, manifest, pipes, agent, reader. A failure
    // is queued for the page.
    void Start();

    // The page's message (nullopt: no valid UTF-16 text); 0 or E_FAIL.
    int32_t SendMessage(const std::optional<std::string>& message);
    // The oldest queued message, taken out of the queue.
    std::optional<std::string> GetMessage();
    size_t MessageAvailable();

    bool Finished() const { return finished_; }

private:
    enum class Operation { Construction, Reader, SendMessage };
    enum class ReadResult { Done, Stopped, Failed };

    template <class Body>
    bool Guarded(Operation operation, Body body);
    void Fail(Operation operation, int32_t code, const std::string& report);

    void CreatePipes();
    void CreateHostProcess();
    void ReadFromHostSTDOUT();
    ReadResult ReadExactly(char* buffer, size_t length);
    // Raises 11006 for a text over the limit; a failed write is only logged.
    void WriteToHostSTDIN(const std::string& text, const std::string& forLog);
    // A small frame written only when the pipe takes it at once; after the
    // relay has finished only when `evenWhenFinished` (the "close").
    void WriteSmallFrameNow(const std::string& text, bool evenWhenFinished);
    void WriteToPage(const std::string& text);
    void SendErrorToPage(int32_t code, const std::string& report);
    void FinalRelease();
    bool GetCookieData(const std::string& url, const std::string& name, std::string& cookie);

    std::function<void()> messageReady_;
    CookieReader readCookie_;
    int inRead_ = -1, inWrite_ = -1, outRead_ = -1, outWrite_ = -1;
    int stopRead_ = -1, stopWrite_ = -1;
    std::mutex queueMutex_;
    std::deque<std::string> queue_;
    std::mutex writeMutex_;
    std::atomic<bool> finished_{false};
    std::string hostPath_;
    std::thread reader_;
};

} // namespace qelax
