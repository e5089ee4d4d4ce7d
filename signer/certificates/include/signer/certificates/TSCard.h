// The signer's layer over PC/SC: which readers there are, which of them
// hold a card and which registered card types (with their CSP) those
// cards are, and the wait for a card that was taken out to come back.
// Every call opens a PC/SC context of its own and releases it before it
// returns; failures are logged as warnings and kept in `lastError`.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "platform/IWinSCard.h"

struct TSCardReader {
    std::string name;
    // Card name as registered -> its CSP ("" when none is known).
    std::map<std::string, std::string> cards;
    // The card's ATR padded with zero bytes to 36 bytes.
    std::vector<uint8_t> atr;
    uint32_t cardPresent = 0;
};

class TSCard {
public:
    // Outcomes of WaitForReInsert.
    enum WaitStatus : int {
        kWaitFailed = 0,
        kWaitStopped = 1,
        kWaitNoReader = 2,
        kWaitNoCard = 3,
        kWaitCardIn = 5,
        kWaitCardOut = 6,
        kWaitCardBack = 7,
    };
    // The stop event of the waiting worker, polled without waiting.
    enum class StopWait { Signalled, TimedOut, Failed };
    using StopEvent = std::function<StopWait()>;

    virtual ~TSCard() = default;

    // A user-scope context, 0 on failure.
    qelwin::SCARDCONTEXT EstablishContext();
    // No reader at all is an empty list and true.
    bool GetReaderList(std::vector<std::string>& names);
    bool GetReaders(std::vector<TSCardReader>& readers);
    // Presence, ATR and card types of every reader at once.
    bool UpdateStatus(std::vector<TSCardReader>& readers, bool& anyPresent, uint32_t timeoutMs);
    bool ListCards(const std::vector<uint8_t>& atr, std::map<std::string, std::string>& cards);
    bool GetCardCSP(const std::string& cardName, std::string& cspName);
    // Copies of the readers whose present card has the CSP (letter case
    // ignored), once per matching card type.
    void GetReadersWithCSP(const std::string& cspName, std::vector<TSCardReader>& readers);
    // Waits until the card in `readerName` (exact name) has left it and a
    // card with the same ATR has been put into a reader; `status` tells
    // how it ended. False for status 0 and 2.
    bool WaitForReInsert(const std::string& readerName, const StopEvent& stop, int& status);

    // The reader names of one listing in `context` (logged); false when it
    // fails, true with no names when there is no reader.
    bool ListReaders(qelwin::SCARDCONTEXT context, std::vector<std::string>& names);

    int32_t lastError = 0;
};
