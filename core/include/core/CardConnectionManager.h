// Turns a borrowed card handle into card sessions: Connect begins the PC/SC
// transaction within a time limit and copes with cards that another process
// reset. The manager never connects, disconnects or releases the handle.
#pragma once

#include <string>

#include "core/CardConnection.h"
#include "platform/IWinSCard.h"

namespace Tarnel {
namespace Core {

class CardConnectionManager {
public:
    virtual ~CardConnectionManager();
    virtual ConnectResult Connect(int timeoutMs, DWORD preferredProtocols) = 0;
};

class CardConnectionManagerExistingConnection : public CardConnectionManager {
public:
    CardConnectionManagerExistingConnection(SCARDCONTEXT context, SCARDHANDLE card);
    CardConnectionManagerExistingConnection(SCARDCONTEXT context, SCARDHANDLE card, IWinSCard& scard);

    // The whole call, retries included, is bounded by one deadline fixed at
    // its start: SCARD_E_TIMEOUT when it passes.
    ConnectResult Connect(int timeoutMs, DWORD preferredProtocols) override;

    const std::string& ReaderName() const { return m_readerName; }
    DWORD ActiveProtocol() const { return m_activeProtocol; }

private:
    class Connection;

    IWinSCard& m_scard;
    std::string m_readerName;
    SCARDCONTEXT m_context;
    SCARDHANDLE m_card;
    DWORD m_activeProtocol;
};

// SCardUtils::GetReaderName with failures turned into an empty name.
std::string ReaderNameOrEmpty(IWinSCard& scard, SCARDCONTEXT context, SCARDHANDLE card);

} // namespace Core
} // namespace Tarnel
