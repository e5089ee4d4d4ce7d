/*
 * Runs a body on a detached thread and lets its owner wait for it, ask it to stop and read its
 * exit code. Owner and thread share a RunState, whose flags are set under a mutex and announced
 * through a condition variable. Stopping is cooperative: the body has to look at StopRequested
 * itself. The shared state stays alive until both sides have let go of it.
 */
#include "signer/services/TThread.h"

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>

namespace {

// Thrown by Exit and caught by the thread's entry, so that the body's stack
// unwinds and the thread still reports its end.
struct ThreadExit {};

} // namespace

class TThread::RunState {
public:
    void SetStarted() {
        finished.exchange(0);
        Signal(started_);
    }
    void SetStopRequested() { Signal(stopRequested_); }
    // The code is written before the end is signalled, so whoever sees the end also reads the
    // right code.
    void SetEnded(uint32_t code) {
        {
            std::lock_guard<std::mutex> lock(mutex_);
            exitCode_ = code;
        }
        Signal(ended_);
    }
    // Clears an ended run so the object can run again.
    void Reset() {
        std::lock_guard<std::mutex> lock(mutex_);
        started_ = stopRequested_ = ended_ = false;
        exitCode_ = 0;
    }
    bool WaitStarted(uint32_t ms) { return Wait(started_, ms); }
    bool WaitEnded(uint32_t ms) { return Wait(ended_, ms); }
    bool StopRequested() { return Wait(stopRequested_, 0); }
    uint32_t ExitCode() {
        std::lock_guard<std::mutex> lock(mutex_);
        return exitCode_;
    }

    // Begins at 1: a thread that has not started counts as finished. It is kept apart from ended_,
    // which is what WaitEnded and IsRunning look at.
    std::atomic<uint32_t> finished{1};

private:
    void Signal(bool& flag) {
        {
            std::lock_guard<std::mutex> lock(mutex_);
            flag = true;
        }
        changed_.notify_all();
    }
    // The flags stay set until Reset, so a late waiter still sees them. With 0 ms this is a plain
    // query.
    bool Wait(const bool& flag, uint32_t ms) {
        std::unique_lock<std::mutex> lock(mutex_);
        return changed_.wait_for(lock, std::chrono::milliseconds(ms), [&flag] { return flag; });
    }

    std::mutex mutex_;
    std::condition_variable changed_;
    bool started_ = false;
    bool stopRequested_ = false;
    bool ended_ = false;
    uint32_t exitCode_ = 0;
};

TThread::TThread(std::u16string name) : name_(std::move(name)) {}

TThread::~TThread() {
    // Waits two seconds at most. A body that has not ended by then runs on, so it must not touch
    // the destroyed object.
    Stop(2000);
    // The thread, if still running, keeps its own share of the run state.
    state_.reset();
    threadHeld_ = false;
}

std::u16string TThread::GetName() const { return name_; }

void TThread::Exit() { throw ThreadExit{}; }

bool TThread::Start(bool suspended) { return Create(suspended, nullptr); }

bool TThread::Create(bool /*suspended*/, Body body) {
    if (!state_)
        state_ = std::make_shared<RunState>();
    // An ended run is cleared before the next one. While a run is still going, the new body is
    // dropped and the method returns true for the old run.
    if (threadHeld_ && state_->WaitEnded(0)) {
        threadHeld_ = false;
        state_->Reset();
    }
    if (!threadHeld_ && body) {
        try {
            std::thread([state = state_, body = std::move(body)] { RunProcedure(*state, body); }).detach();
            threadHeld_ = true;
        } catch (const std::system_error&) {
            return false;
        }
    }
    return threadHeld_;
}

uint32_t TThread::RunProcedure(RunState& state, const Body& body) {
    uint32_t code = 1;
    if (body) {
        state.SetStarted();
        code = 0;
        try {
            body();
        } catch (const ThreadExit&) {
        }
        state.finished.exchange(1);
    }
    state.SetEnded(code);
    return code;
}

bool TThread::Stop(uint32_t waitMilliseconds) {
    if (!threadHeld_ || !state_)
        return false;
    state_->SetStopRequested();
    // With no wait, true means only that the request was made; otherwise it means the thread ended
    // in time.
    if (waitMilliseconds == 0)
        return true;
    return state_->WaitEnded(waitMilliseconds);
}

bool TThread::Resume() { return false; }

bool TThread::Suspend() { return false; }

void TThread::Kill() {}

bool TThread::IsRunning() const { return threadHeld_ && !state_->WaitEnded(0); }

bool TThread::IsFinished() const { return !state_ || state_->finished.load() != 0; }

void TThread::MarkStarted() {
    if (threadHeld_)
        state_->SetStarted();
}

void TThread::MarkFinished() {
    if (state_)
        state_->finished.exchange(1);
}

bool TThread::WaitStarted(uint32_t milliseconds) const { return state_ && state_->WaitStarted(milliseconds); }

bool TThread::WaitEnded(uint32_t milliseconds) const { return threadHeld_ && state_->WaitEnded(milliseconds); }

bool TThread::StopRequested() const { return state_ && state_->StopRequested(); }

uint32_t TThread::ExitCode() const { return state_ ? state_->ExitCode() : 0; }
