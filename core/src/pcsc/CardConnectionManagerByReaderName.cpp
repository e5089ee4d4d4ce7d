#include "core/CardConnectionManagerByReaderName.h"

#include <chrono>

#include "core/AsyncCalls.h"
#include "core/CoreLog.h"
#include "platform/WinError.h"

namespace Tarnel {
namespace Core {

using namespace qelwin;

namespace {

// The handle no longer reaches a card: connect anew next time.
bool HandleIsGone(LONG result)
{
    return result == SCARD_W_REMOVED_CARD || result == SCARD_E_INVALID_HANDLE || result == SCARD_E_NO_SMARTCARD ||
           result == SCARD_E_READER_UNAVAILABLE || result == SCARD_W_UNPOWERED_CARD;
}
} // namespace

CardConnectionManagerByReaderName::CardConnectionManagerByReaderName(const std::string& readerName)
    : CardConnectionManagerByReaderName(readerName, GetSCardInterface())
{
}

CardConnectionManagerByReaderName::CardConnectionManagerByReaderName(const std::string& readerName, IWinSCard& scard)
    : scard_(scard), readerName_(readerName)
{
}

CardConnectionManagerByReaderName::~CardConnectionManagerByReaderName()
{
    Disconnect();
    if (context_ != 0)
        scard_.SCardReleaseContext(context_);
}

void CardConnectionManagerByReaderName::Disconnect()
{
    sessions_.reset();
    if (card_ != 0)
        scard_.SCardDisconnect(card_, SCARD_LEAVE_CARD);
    card_ = 0;
}

LONG CardConnectionManagerByReaderName::ConnectCard(Clock::time_point deadline, int timeoutMs,
                                                    DWORD preferredProtocols, SCARDHANDLE& card)
{
    DWORD protocol = 0;
    LONG result = ConnectBounded(scard_, context_, readerName_, SCARD_SHARE_SHARED, preferredProtocols, deadline,
                                 &card, &protocol);
    // Another program holds the card exclusively: wait for the reader's
    // state to change, then connect again once the hold has ended.
    SCARD_READERSTATEA state{};
    state.szReader = readerName_.c_str();
    state.dwCurrentState = SCARD_STATE_UNAWARE;
    while (result == SCARD_E_SHARING_VIOLATION) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
        if (left <= 0)
            break;
        const LONG change = scard_.SCardGetStatusChange(context_, static_cast<DWORD>(left), &state, 1);
        if (change == SCARD_E_TIMEOUT)
            break;
        if (change != SCARD_S_SUCCESS) {
            CoreLogError(GetCoreLogTarget(), "SCardGetStatusChange() => 0x%08lX",
                         static_cast<unsigned long>(static_cast<uint32_t>(change)));
            return SCARD_E_SHARING_VIOLATION;
        }
        const DWORD seen = state.dwEventState;
        if ((seen & SCARD_STATE_PRESENT) == 0 || (seen & SCARD_STATE_MUTE) != 0) {
            CoreLogError(GetCoreLogTarget(), "Card not present or mute");
            return SCARD_E_SHARING_VIOLATION;
        }
        state.dwCurrentState = seen & ~SCARD_STATE_CHANGED;
        if ((seen & SCARD_STATE_EXCLUSIVE) != 0)
            continue;
        result = scard_.SCardConnect(context_, readerName_.c_str(), SCARD_SHARE_SHARED, preferredProtocols, &card,
                                     &protocol);
    }
    if (result == SCARD_E_SHARING_VIOLATION) {
        CoreLogError(GetCoreLogTarget(), "Connect timeout elapsed (%lu ms)", static_cast<unsigned long>(timeoutMs));
        return SCARD_E_TIMEOUT;
    }
    return result;
}

ConnectResult CardConnectionManagerByReaderName::Connect(int timeoutMs, DWORD preferredProtocols)
{
    const Clock::time_point deadline = Clock::now() + std::chrono::milliseconds(timeoutMs > 0 ? timeoutMs : 0);
    if (Clock::now() >= deadline)
        return SCARD_E_TIMEOUT;
    if (readerName_.empty())
        return SCARD_E_UNKNOWN_READER;
    if (context_ == 0) {
        SCARDCONTEXT context = 0;
        const LONG result = scard_.SCardEstablishContext(SCARD_SCOPE_USER, nullptr, nullptr, &context);
        if (result != SCARD_S_SUCCESS)
            return result;
        context_ = context;
    }
    for (int attempt = 0; attempt < 2; ++attempt) {
        if (card_ == 0) {
            SCARDHANDLE card = 0;
            const LONG result = ConnectCard(deadline, timeoutMs, preferredProtocols, card);
            if (result != SCARD_S_SUCCESS)
                return result;
            card_ = card;
            try {
                sessions_ = std::make_unique<CardConnectionManagerExistingConnection>(context_, card_, scard_);
            } catch (...) {
                Disconnect();
                return SCARD_E_UNEXPECTED;
            }
        }
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
        if (left <= 0)
            return SCARD_E_TIMEOUT;
        ConnectResult result = sessions_->Connect(static_cast<int>(left), preferredProtocols);
        const LONG* error = std::get_if<LONG>(&result);
        if (error == nullptr || !HandleIsGone(*error))
            return result;
        // The card went away since the last session: once more with a new handle.
        Disconnect();
    }
    return SCARD_W_REMOVED_CARD;
}

} // namespace Core
} // namespace Tarnel
