#pragma once
// The card dialogs' private GUI thread: every window of the library lives on
// it, and callers on other threads hand it work through a queue and wait.
// A process has one toolkit: when another module's copy of this library has
// already started it, Start joins that thread instead of starting one (work
// then goes to it through the toolkit's application object), and the last
// user's Stop ends it.
// When the process ends with the thread running, before the clean-up of the
// toolkit's objects: in its own loop the thread ends there, the toolkit
// cleaned up as at a last Stop; inside a window's modal run (exit() with the
// PIN window up, say), which would not return, it stops where it is and
// never runs the toolkit again. From then on no start is made and no task
// taken, and Stop returns at once.

#include <atomic>
#include <deque>
#include <functional>
#include <future>
#include <memory>
#include <mutex>
#include <stdexcept>
#include <thread>
#include <type_traits>
#include <utility>

namespace QelCardDialogs {

struct ToolkitRendezvous;

// Thrown when a call that would wait for the GUI thread is made on that thread
// itself: it could never be served.
class GuiThreadReentryError : public std::logic_error {
public:
    GuiThreadReentryError();
};

class GUIThread {
public:
    GUIThread() = default;
    ~GUIThread();
    GUIThread(const GUIThread&) = delete;
    GUIThread& operator=(const GUIThread&) = delete;

    // Starts the thread (or joins the one another copy started); true when
    // the toolkit runs. False at once when this copy already uses it.
    bool Start();
    bool IsRunning();
    // Ends the thread after the tasks queued before this call; while other
    // copies still use the thread, only this copy's use of it ends.
    void Stop();

    // Queues a task (not owned: it must outlive its stay in the queue).
    // A null pointer queues the stop marker.
    void PostTask(std::function<void()>* task);

    // True on the GUI thread itself.
    bool IsGuiThread() const;

    // Runs `callable` (a member function on `object`; with a null object, a
    // plain callable given the arguments) on the GUI thread and waits for its result; an
    // exception thrown there is rethrown here with its own type.
    template <typename Callable, typename Object, typename... Args>
    auto RunOnGuiThread(Callable&& callable, Object object, Args&&... args)
    {
        using Result = decltype(Invoke(callable, object, args...));
        RefuseOnGuiThread();
        std::promise<Result> promise;
        std::future<Result> result = promise.get_future();
        std::function<void()> task = [&]() {
            try {
                if constexpr (std::is_void_v<Result>) {
                    Invoke(callable, object, args...);
                    promise.set_value();
                } else {
                    promise.set_value(Invoke(callable, object, args...));
                }
            } catch (...) {
                promise.set_exception(std::current_exception());
            }
        };
        PostTask(&task);
        return result.get();
    }

    // The same for a plain callable without an object.
    template <typename Callable>
    auto Call(Callable&& callable)
    {
        return RunOnGuiThread(callable, nullptr);
    }

    // Constructs a T on the GUI thread and hands its owner back.
    template <typename T, typename... Args>
    std::unique_ptr<T> CreateOnGuiThread(Args&&... args)
    {
        return Call([&]() { return std::make_unique<T>(std::forward<Args>(args)...); });
    }

private:
    template <typename Callable, typename Object, typename... Args>
    static decltype(auto) Invoke(Callable& callable, Object object, Args&... args)
    {
        if constexpr (std::is_member_function_pointer_v<std::decay_t<Callable>>)
            return (object->*callable)(args...);
        else if constexpr (std::is_null_pointer_v<Object>)
            return callable(args...);
        else
            return callable(object, args...);
    }

    void RefuseOnGuiThread() const;
    void Run();
    void EndThread();
    static void EndThreadOf(void* owner);
    std::thread::id ThreadId();
    // At the process's end: an exit handler, registered at each start.
    static void HoldAtProcessEnd();
    void HoldThread();
    // On the GUI thread: never returns.
    [[noreturn]] void Park();
    // The record of the thread this copy uses: its own, or the copy's it
    // joined; null when it uses none.
    ToolkitRendezvous* Record() const;
    // This copy's end, or the end any copy asked of the thread.
    bool Ending() const;
    static int ParkFromLoop(void* self);

    std::thread thread;
    std::mutex queueMutex;
    std::deque<std::function<void()>*> tasks;
    std::promise<bool> startPromise;
    std::future<bool> startResult;
    // Read without the start/stop mutex by the queue and the re-entry check.
    std::atomic<std::thread::id> threadId{};
    // The record on the application object while this copy's thread runs.
    std::unique_ptr<ToolkitRendezvous> shared;
    // The record of another copy's thread that this copy joined.
    ToolkitRendezvous* joined = nullptr;
    // This copy stopped its thread while other copies still use it.
    bool ownerLeft = false;
    // The process is ending.
    std::atomic<bool> ending{false};
};

// The library's one GUI-thread object.
GUIThread& TheGUIThread();

} // namespace QelCardDialogs
