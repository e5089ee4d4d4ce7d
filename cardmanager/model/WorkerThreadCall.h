// A card read that code on the GUI thread asks for without waiting: it runs
// on the worker thread, after the operations queued there before it (so it
// never runs beside one), and its result comes back to the asking object on
// its thread as a later event. The asking thread never waits for the card.
#pragma once

#include <QObject>
#include <QPointer>

#include <exception>
#include <functional>
#include <memory>

namespace detail {

// Posts `work` to the worker thread's queue; false (and `work` not run)
// once the worker thread has stopped.
bool postToWorkerThread(std::function<void()> work);
// The failure of a read asked for after the worker thread stopped.
std::exception_ptr workerThreadStopped();
// Posts `done` to the thread of `receiver`; it runs only when the receiver
// is still there.
void postBack(const QPointer<QObject>& receiver, std::function<void()> done);

} // namespace detail

// What a read gave: its value, or the exception it threw.
template <typename R>
struct WorkerRead {
    R value{};
    std::exception_ptr failure;

    // The value, or the read's exception thrown here.
    R& get()
    {
        if (failure)
            std::rethrow_exception(failure);
        return value;
    }
};

// Runs `read` on the worker thread, then `done` with what it gave on the
// thread of `receiver`, unless the receiver has gone by then (what the read
// made is then destroyed with the result: hand over owned results as
// std::unique_ptr). Once the worker thread has stopped, `done` gets a
// failure instead.
template <typename R>
void readOnWorkerThread(QObject* receiver, std::function<R()> read, std::function<void(WorkerRead<R>&)> done)
{
    auto result = std::make_shared<WorkerRead<R>>();
    QPointer<QObject> target(receiver);
    if (detail::postToWorkerThread([result, target, read = std::move(read), done] {
            try {
                result->value = read();
            } catch (...) {
                result->failure = std::current_exception();
            }
            detail::postBack(target, [result, done] { done(*result); });
        }))
        return;
    result->failure = detail::workerThreadStopped();
    detail::postBack(target, [result, done] { done(*result); });
}
