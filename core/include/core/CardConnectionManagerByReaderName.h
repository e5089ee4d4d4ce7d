// Card sessions on a reader given by name: the manager establishes its own
// PC/SC context and connects to the reader's card (shared) when a session
// is first asked for, then begins each session's transaction under the same
// deadline rules as over a borrowed handle. While another program holds the
// card exclusively the connection waits for the hold to end, within the
// same deadline. Destroying the manager disconnects, leaving the card as it
// is, and releases the context.
#pragma once

#include <chrono>
#include <memory>
#include <string>

#include "core/CardConnectionManager.h"
#include "platform/IWinSCard.h"

namespace Tarnel {
namespace Core {

class CardConnectionManagerByReaderName : public CardConnectionManager {
public:
    explicit CardConnectionManagerByReaderName(const std::string& readerName);
    CardConnectionManagerByReaderName(const std::string& readerName, IWinSCard& scard);
    ~CardConnectionManagerByReaderName() override;

    // Connects when there is no card handle yet, then begins the session's
    // transaction; the whole call is bounded by one deadline. A handle that
    // lost its card is dropped, so the next call connects anew.
    ConnectResult Connect(int timeoutMs, DWORD preferredProtocols) override;

    const std::string& ReaderName() const { return readerName_; }
    SCARDHANDLE CardHandle() const { return card_; }

private:
    using Clock = std::chrono::steady_clock;

    void Disconnect();
    // Connects to the reader's card (shared) by the deadline, waiting while
    // another program holds it exclusively; SCARD_E_TIMEOUT when the
    // deadline passes first.
    LONG ConnectCard(Clock::time_point deadline, int timeoutMs, DWORD preferredProtocols, SCARDHANDLE& card);

    IWinSCard& scard_;
    std::string readerName_;
    SCARDCONTEXT context_ = 0;
    SCARDHANDLE card_ = 0;
    std::unique_ptr<CardConnectionManagerExistingConnection> sessions_;
};

} // namespace Core
} // namespace Tarnel
