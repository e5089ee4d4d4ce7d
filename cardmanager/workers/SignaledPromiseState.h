// A value that one side sets once and another reads once, with a
// continuation that runs on the state's own thread when the value arrives.
// Held through std::shared_ptr (the shared pointer is the future).
#pragma once

#include "cardmanager/CardManagerException.h"
#include "workers/SignaledPromiseStateBase.h"

#include <QCoreApplication>

#include <exception>
#include <functional>
#include <memory>
#include <mutex>
#include <variant>

namespace detail {

template <class T>
class SignaledPromiseState : public SignaledPromiseStateBase,
                             public std::enable_shared_from_this<SignaledPromiseState<T>> {
public:
    class ValGetter {
    public:
        explicit ValGetter(SignaledPromiseState* state) : state_(state) {}
        // The value once; a stored exception is rethrown.
        T get() { return state_->take(); }

    private:
        SignaledPromiseState* state_;
    };
    using Continuation = std::function<void(ValGetter)>;

    static std::shared_ptr<SignaledPromiseState> create() { return std::make_shared<SignaledPromiseState>(); }

    void setValue(T value) { store(Stored(std::in_place_index<1>, std::move(value))); }
    void setException(std::exception_ptr exception) { store(Stored(std::in_place_index<2>, std::move(exception))); }

    // Runs the continuation at once when the value is there, else once it
    // arrives, on this state's thread. It runs once at most.
    void then(Continuation continuation)
    {
        std::unique_lock<std::mutex> lock(mutex_);
        continuation_ = std::move(continuation);
        if (value_.index() == 0)
            return;
        Continuation run = std::move(continuation_);
        continuation_ = nullptr;
        std::shared_ptr<SignaledPromiseState> keep = std::move(self_);
        lock.unlock();
        run(ValGetter(this));
    }

private:
    struct Read {};
    // 0 not set, 1 a value, 2 an exception, 3 already read.
    using Stored = std::variant<std::monostate, T, std::exception_ptr, Read>;

    void store(Stored value)
    {
        {
            std::lock_guard<std::mutex> lock(mutex_);
            if (value_.index() != 0 || value_.valueless_by_exception())
                throw CardManagerException(QCoreApplication::translate("QObject", "Internal error: multiply set promise"));
            value_ = std::move(value);
            if (continuation_)
                self_ = this->shared_from_this();
        }
        emit valueSet();
    }

    T take()
    {
        Stored taken(std::in_place_index<3>);
        {
            std::lock_guard<std::mutex> lock(mutex_);
            std::swap(taken, value_);
        }
        if (taken.index() == 1)
            return std::move(std::get<1>(taken));
        if (taken.index() == 2)
            std::rethrow_exception(std::get<2>(taken));
        throw CardManagerException(
            QCoreApplication::translate("QObject", "Internal error: attempted to read invalid future"));
    }

    void onValueSet() override
    {
        std::unique_lock<std::mutex> lock(mutex_);
        Continuation run = std::move(continuation_);
        continuation_ = nullptr;
        // The last owner may be this reference: it goes when we return.
        std::shared_ptr<SignaledPromiseState> keep = std::move(self_);
        lock.unlock();
        if (run)
            run(ValGetter(this));
    }

    Stored value_;
    Continuation continuation_;
    std::mutex mutex_;
    std::shared_ptr<SignaledPromiseState> self_;
};

} // namespace detail
