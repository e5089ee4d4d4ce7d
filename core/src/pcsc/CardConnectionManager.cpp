#include "core/CardConnectionManager.h"

#include <chrono>
#include <future>

#include "common/CoreExceptions.h"
#include "core/AsyncCalls.h"
#include "core/CoreLog.h"
#include "core/SCardUtils.h"
#include "platform/WinError.h"

namespace Tarnel {
namespace Core {
namespace {

using Clock = std::chrono::steady_clock;

template <typename T>
bool ReadyBy(std::future<T>& future, Clock::time_point deadline)
{
    return future.wait_until(deadline) == std::future_status::ready;
}

} // namespace

CardConnection::~CardConnection() = default;

LONG CardConnection::Reconnect()
{
    const Clock::time_point deadline = Clock::now() + std::chrono::milliseconds(m_timeoutMs > 0 ? m_timeoutMs : 0);
    try {
        auto future = ReconnectAsync(m_scard, Handle(), qelwin::SCARD_SHARE_SHARED, Protocol(),
                                     qelwin::SCARD_RESET_CARD, Protocol(), deadline);
        if (!ReadyBy(future, deadline))
            return qelwin::SCARD_E_TIMEOUT;
        const ReconnectResult r = future.get();
        if (r.result == qelwin::SCARD_S_SUCCESS)
            *ProtocolRef() = r.activeProtocol;
        return r.result;
    } catch (...) {
        return Clock::now() >= deadline ? qelwin::SCARD_E_TIMEOUT : qelwin::SCARD_E_UNEXPECTED;
    }
}

class CardConnectionManagerExistingConnection::Connection final : public CardConnection {
public:
    Connection(const std::string* readerName, SCARDCONTEXT context, SCARDHANDLE card, DWORD protocol,
               IWinSCard& scard, int timeoutMs)
        : CardConnection(scard, timeoutMs), m_readerName(readerName), m_context(context), m_card(card),
          m_protocol(protocol)
    {
    }
    ~Connection() override
    {
        if (m_protocol != 0)
            Scard().SCardEndTransaction(m_card, qelwin::SCARD_RESET_CARD);
    }
    DWORD* ProtocolRef() override { return &m_protocol; }
    SCARDCONTEXT Context() const override { return m_context; }
    SCARDHANDLE Handle() const override { return m_card; }
    DWORD Protocol() const override { return m_protocol; }
    const std::string* ReaderName() const override { return m_readerName; }

private:
    const std::string* m_readerName;
    SCARDCONTEXT m_context;
    SCARDHANDLE m_card;
    DWORD m_protocol;
};

CardConnectionManager::~CardConnectionManager() = default;

std::string ReaderNameOrEmpty(IWinSCard& scard, SCARDCONTEXT context, SCARDHANDLE card)
{
    try {
        return SCardUtils::GetReaderName(scard, context, card);
    } catch (const SCardUtils::ScardFail&) {
        return std::string();
    }
}

CardConnectionManagerExistingConnection::CardConnectionManagerExistingConnection(SCARDCONTEXT context,
                                                                                 SCARDHANDLE card)
    : CardConnectionManagerExistingConnection(context, card, GetSCardInterface())
{
}

CardConnectionManagerExistingConnection::CardConnectionManagerExistingConnection(SCARDCONTEXT context,
                                                                                 SCARDHANDLE card, IWinSCard& scard)
    : m_scard(scard), m_readerName(ReaderNameOrEmpty(scard, context, card)), m_context(context), m_card(card),
      m_activeProtocol(0)
{
    DWORD protocol = 0;
    DWORD length = sizeof protocol;
    const LONG rv = m_scard.SCardGetAttrib(card, qelwin::SCARD_ATTR_CURRENT_PROTOCOL_TYPE,
                                           reinterpret_cast<BYTE*>(&protocol), &length);
    if (rv == qelwin::SCARD_S_SUCCESS)
        m_activeProtocol = protocol & 0xFFFFu;
    else if (rv == qelwin::SCARD_E_UNSUPPORTED_FEATURE)
        CoreLogInfo(GetCoreLogTarget(), "WscExistingHandle<ParentWsc>::WscExistingHandle: Failed to retrieve active "
                                        "protocol, deferring until Open");
}

ConnectResult CardConnectionManagerExistingConnection::Connect(int timeoutMs, DWORD preferredProtocols)
{
    const Clock::time_point deadline = Clock::now() + std::chrono::milliseconds(timeoutMs > 0 ? timeoutMs : 0);
    const DWORD shared = qelwin::SCARD_SHARE_SHARED;
    const DWORD leave = qelwin::SCARD_LEAVE_CARD;
    try {
        // Learn the protocol first when the handle did not tell it.
        while (m_activeProtocol == 0 && Clock::now() < deadline) {
            auto future = ReconnectAsync(m_scard, m_card, shared, preferredProtocols, leave, 0, deadline);
            if (!ReadyBy(future, deadline))
                return qelwin::SCARD_E_TIMEOUT;
            const ReconnectResult r = future.get();
            if (r.result == qelwin::SCARD_W_RESET_CARD)
                continue;
            if (r.result != qelwin::SCARD_S_SUCCESS)
                return r.result;
            m_activeProtocol = r.activeProtocol;
        }

        // A reconnect after a reset, bounded by the same deadline.
        auto reconnectAfterReset = [&](LONG& result) -> bool {
            auto future = ReconnectAsync(m_scard, m_card, shared, m_activeProtocol, leave, m_activeProtocol, deadline);
            if (!ReadyBy(future, deadline))
                return false;
            const ReconnectResult r = future.get();
            if (r.result == qelwin::SCARD_S_SUCCESS)
                m_activeProtocol = r.activeProtocol;
            result = r.result;
            return true;
        };

        for (;;) {
            if (Clock::now() >= deadline)
                return qelwin::SCARD_E_TIMEOUT;
            auto future = BeginTransactionAsync(m_scard, m_card, deadline);
            if (!ReadyBy(future, deadline))
                return qelwin::SCARD_E_TIMEOUT;
            ScardTransaction guard = future.get();

            if (guard.Result() == qelwin::SCARD_S_SUCCESS) {
                auto status = StatusAsync(m_scard, m_context, m_card, deadline);
                if (!ReadyBy(status, deadline)) {
                    // The status call may still hold the handle: end the
                    // transaction on a worker once it returns.
                    EndTransactionAsync(std::move(guard));
                    return qelwin::SCARD_E_TIMEOUT;
                }
                const LONG statusResult = status.get().result;
                if (statusResult == qelwin::SCARD_W_RESET_CARD) {
                    LONG reconnected = qelwin::SCARD_E_UNEXPECTED;
                    if (!reconnectAfterReset(reconnected)) {
                        EndTransactionAsync(std::move(guard));
                        return qelwin::SCARD_E_TIMEOUT;
                    }
                    if (reconnected != qelwin::SCARD_S_SUCCESS)
                        return reconnected;
                } else if (statusResult != qelwin::SCARD_S_SUCCESS) {
                    return statusResult;
                }
                auto connection = std::make_unique<Connection>(&m_readerName, m_context, m_card, m_activeProtocol,
                                                               m_scard, timeoutMs);
                guard.Release();
                return ConnectResult(std::move(connection));
            }
            if (guard.Result() == qelwin::SCARD_W_RESET_CARD) {
                LONG reconnected = qelwin::SCARD_E_UNEXPECTED;
                if (!reconnectAfterReset(reconnected))
                    return qelwin::SCARD_E_TIMEOUT;
                if (reconnected != qelwin::SCARD_S_SUCCESS)
                    return reconnected;
                continue;
            }
            return guard.Result();
        }
    } catch (...) {
        // A task dropped at the deadline reports a broken promise.
        return Clock::now() >= deadline ? qelwin::SCARD_E_TIMEOUT : qelwin::SCARD_E_UNEXPECTED;
    }
}

} // namespace Core
} // namespace Tarnel
