// The base of the signer's worker threads. An owner starts a worker, waits
// until its body has begun, then waits for the thread's end for a bounded
// time and reads the results.
//
// The running thread never touches the worker object: it holds its own share
// of the run state (the events and flags below) and of whatever its body
// captured. An owner that gave up waiting may therefore destroy the worker
// while the body still runs; the body keeps what it uses until it returns.
//
// Threads are never suspended or terminated from outside: Suspend and Resume
// answer false and Kill does nothing. Start(true) starts the body at once, as
// Start(false) does, since a thread held suspended could never be resumed.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

class TThread {
public:
    explicit TThread(std::u16string name);
    // Requests a stop and waits up to 2000 ms for the thread; a thread still
    // running afterwards is left to end by itself.
    virtual ~TThread();
    TThread(const TThread&) = delete;
    TThread& operator=(const TThread&) = delete;

    virtual std::u16string GetName() const;
    // Ends the calling worker body at once with exit code 0; only valid on a
    // thread started by Create.
    [[noreturn]] virtual void Exit();
    // The base has no body: it creates the events and no thread.
    virtual bool Start(bool suspended);
    virtual bool Stop(uint32_t waitMilliseconds);
    virtual bool Resume();
    virtual bool Suspend();
    virtual void Kill();
    virtual bool IsRunning() const;
    virtual bool IsFinished() const;
    virtual void MarkStarted();
    virtual void MarkFinished();

    // The owner's waits on the started event and on the thread's end; true
    // when it happened within the time.
    bool WaitStarted(uint32_t milliseconds) const;
    bool WaitEnded(uint32_t milliseconds) const;
    bool StopRequested() const;
    // The exit code of the ended thread.
    uint32_t ExitCode() const;

    // What the running thread shares with its worker object.
    class RunState;

protected:
    // The body receives nothing from the object; a worker captures a shared
    // pointer to its inputs and results instead.
    using Body = std::function<void()>;
    bool Create(bool suspended, Body body);

private:
    // The thread's entry: marks the run started, runs the body, marks it
    // finished. A run without a body ends with exit code 1.
    static uint32_t RunProcedure(RunState& state, const Body& body);

    std::u16string name_;
    std::shared_ptr<RunState> state_;
    bool threadHeld_ = false;
};
