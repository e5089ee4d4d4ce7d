// A card session on a borrowed PC/SC card handle: the connection owns the
// PC/SC transaction and ends it with a card reset when destroyed.
#pragma once

#include <memory>
#include <string>
#include <variant>

#include "platform/IWinSCard.h"

namespace Tarnel {
namespace Core {

class CardConnection {
public:
    // Pointer to the active-protocol word, for calls that update it.
    virtual DWORD* ProtocolRef() = 0;
    virtual ~CardConnection();
    virtual SCARDCONTEXT Context() const = 0;
    virtual SCARDHANDLE Handle() const = 0;
    virtual DWORD Protocol() const = 0;
    virtual const std::string* ReaderName() const = 0;

    // Resets the card without giving up the session:
    // SCardReconnect(SHARED, Protocol(), SCARD_RESET_CARD). Bounded by the
    // connect timeout the session was opened with (SCARD_E_TIMEOUT).
    LONG Reconnect();

protected:
    CardConnection(IWinSCard& scard, int timeoutMs) : m_scard(scard), m_timeoutMs(timeoutMs) {}
    IWinSCard& Scard() const { return m_scard; }

private:
    IWinSCard& m_scard;
    int m_timeoutMs;
};

// Either an owned connection (success) or a PC/SC error code.
using ConnectResult = std::variant<std::unique_ptr<CardConnection>, LONG>;

} // namespace Core
} // namespace Tarnel
