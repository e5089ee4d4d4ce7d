#include "core/AsyncCalls.h"

#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <tuple>

#include "core/AsyncThreadPool.h"
#include "platform/WinError.h"

namespace Tarnel {
namespace Core {
namespace {

AsyncThreadPool& Pool()
{
    static AsyncThreadPool pool;
    return pool;
}

template <typename R>
class FnToCallImpl : public AsyncThreadPool::FnToCall {
public:
    FnToCallImpl(std::function<R()> fn, AsyncDeadline deadline) : FnToCall(deadline), m_fn(std::move(fn)) {}
    std::future<R> Future() { return m_promise.get_future(); }
    void Call() override { m_promise.set_value(m_fn()); }

private:
    std::promise<R> m_promise;
    std::function<R()> m_fn;
};

template <typename R>
std::future<R> Queue(std::function<R()> fn, AsyncDeadline deadline)
{
    auto task = std::make_unique<FnToCallImpl<R>>(std::move(fn), deadline);
    std::future<R> future = task->Future();
    Pool().Enqueue(std::move(task));
    return future;
}

} // namespace

std::future<ScardTransaction> BeginTransactionAsync(IWinSCard& scard, SCARDHANDLE card, AsyncDeadline deadline)
{
    IWinSCard* pscard = &scard;
    return Queue<ScardTransaction>(
        [pscard, card] {
            ScardTransaction transaction(qelwin::SCARD_E_UNEXPECTED, card, pscard);
            transaction.SetResult(pscard->SCardBeginTransaction(card));
            return transaction;
        },
        deadline);
}

std::future<ReconnectResult> ReconnectAsync(IWinSCard& scard, SCARDHANDLE card, DWORD shareMode,
                                            DWORD preferredProtocols, DWORD initialization, DWORD currentProtocol,
                                            AsyncDeadline deadline)
{
    IWinSCard* pscard = &scard;
    return Queue<ReconnectResult>(
        [=] {
            ReconnectResult r{qelwin::SCARD_E_UNEXPECTED, currentProtocol};
            r.result = pscard->SCardReconnect(card, shareMode, preferredProtocols, initialization, &r.activeProtocol);
            return r;
        },
        deadline);
}

std::future<StatusResult> StatusAsync(IWinSCard& scard, SCARDCONTEXT context, SCARDHANDLE card,
                                      AsyncDeadline deadline)
{
    IWinSCard* pscard = &scard;
    return Queue<StatusResult>(
        [=] {
            char* name = nullptr;
            DWORD nameLength = qelwin::SCARD_AUTOALLOCATE;
            DWORD state = 0;
            DWORD protocol = 0;
            BYTE atr[32];
            DWORD atrLength = sizeof atr;
            const LONG rv = pscard->SCardStatus(card, reinterpret_cast<char*>(&name), &nameLength, &state,
                                                &protocol, atr, &atrLength);
            if (name)
                pscard->SCardFreeMemory(context, name);
            return StatusResult{rv};
        },
        deadline);
}

LONG ConnectBounded(IWinSCard& scard, SCARDCONTEXT context, const std::string& reader, DWORD shareMode,
                    DWORD preferredProtocols, AsyncDeadline deadline, SCARDHANDLE* card, DWORD* protocol)
{
    // Shared by the caller and the worker: whoever comes second decides
    // what becomes of a connection made.
    struct Outcome {
        std::mutex mutex;
        std::condition_variable done;
        bool finished = false;
        bool abandoned = false;
        LONG result = qelwin::SCARD_E_UNEXPECTED;
        SCARDHANDLE card = 0;
        DWORD protocol = 0;
    };
    auto outcome = std::make_shared<Outcome>();
    IWinSCard* pscard = &scard;
    Queue<int>(
        [=] {
            SCARDHANDLE made = 0;
            DWORD active = 0;
            const LONG result = pscard->SCardConnect(context, reader.c_str(), shareMode, preferredProtocols, &made,
                                                     &active);
            std::lock_guard<std::mutex> lock(outcome->mutex);
            if (outcome->abandoned) {
                if (result == qelwin::SCARD_S_SUCCESS)
                    pscard->SCardDisconnect(made, qelwin::SCARD_LEAVE_CARD);
                return 0;
            }
            outcome->finished = true;
            outcome->result = result;
            outcome->card = made;
            outcome->protocol = active;
            outcome->done.notify_all();
            return 0;
        },
        deadline);
    std::unique_lock<std::mutex> lock(outcome->mutex);
    if (!outcome->done.wait_until(lock, deadline, [&] { return outcome->finished; })) {
        outcome->abandoned = true;
        return qelwin::SCARD_E_TIMEOUT;
    }
    if (outcome->result == qelwin::SCARD_S_SUCCESS) {
        *card = outcome->card;
        *protocol = outcome->protocol;
    }
    return outcome->result;
}

void EndTransactionAsync(ScardTransaction transaction)
{
    auto owned = std::make_shared<ScardTransaction>(std::move(transaction));
    // The guard ends the transaction when the task is destroyed on the worker.
    Queue<int>([owned] { return 0; }, AsyncDeadline::max());
}

void StopAsyncThreadPool() { Pool().Stop(); }

} // namespace Core
} // namespace Tarnel

