// Connects a card to pcscd's virtual reader driver (vpcd): TCP client, each
// message a 2-byte big-endian length and a payload. One-byte payloads are
// controls (00 power off, 01 power on, 02 reset, 04 ATR request); longer ones
// are command APDUs, answered the same way.
#pragma once
#include "cardsim/Card.h"

#include <atomic>
#include <string>

namespace CardSim {

class VpcdClient {
public:
    VpcdClient(Card& card, std::string host, uint16_t port) : card_(card), host_(std::move(host)), port_(port) {}

    // Connects (retrying until connectTimeoutMs) and serves the link until
    // the peer closes it, the card is removed by a fault, or stop is set.
    // Returns false with error set when no connection could be made or the
    // link broke with a malformed message.
    bool Serve(const std::atomic<bool>& stop, int connectTimeoutMs, std::string& error);

private:
    Card& card_;
    std::string host_;
    uint16_t port_;
};

} // namespace CardSim
