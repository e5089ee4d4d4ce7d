// Test double of the card core's PC/SC interface (Tarnel::Core::IWinSCard),
// in the test's own process, on the simulated card's CardSim::ReaderBank.
//
// Use it from any folder's tests (link qel_test_readers) and install it with
// Tarnel::Core::SetSCardInterface(&readers):
//   - readers and cards: AddReader / RemoveReader (unplug), Insert (a swap
//     when a card is in already), Remove, CardIn. Connect, transactions,
//     dispositions, status, status waits (pcsc-lite's: return at a change,
//     at SCardCancel or after the timeout) and transmit reach the cards; a
//     handle dies with its card (SCARD_W_REMOVED_CARD), also when a card
//     fault (`remove=N`, `pulled=N`) takes the card out.
//   - PIN-pad readers: Reader(i).pinPadStatus makes the reader offer PIN
//     verification on its keypad and end it with that status word.
//   - scripting, for the layers under the card: queues of results for
//     SCardBeginTransaction / SCardStatus / SCardReconnect, blocking of
//     begin and reconnect until released, handlers that answer transmit and
//     control instead of a card, and a log of the calls.
//   - the PnP notification entry "\\?PnP?\Notification" of status waits
//     changes whenever a reader is added or removed.
// Handles that SCardConnect did not hand out (a test's own number) reach no
// card: their calls answer from the scripts (0 when a queue is empty).
#pragma once

#include <condition_variable>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

#include "cardsim/ReaderBank.h"
#include "platform/IWinSCard.h"
#include "platform/WinError.h"

namespace TestSupport {

using Tarnel::Core::BYTE;
using Tarnel::Core::DWORD;
using Tarnel::Core::LONG;
using Tarnel::Core::SCARD_IO_REQUEST;
using Tarnel::Core::SCARD_READERSTATEA;
using Tarnel::Core::SCARDCONTEXT;
using Tarnel::Core::SCARDHANDLE;

class SimulatedReaders : public Tarnel::Core::IWinSCard {
public:
    using Bytes = std::vector<uint8_t>;
    static constexpr const char* kPnpNotification = "\\\\?PnP?\\Notification";

    struct ReaderOptions {
        // PIN pad: the status word its keypad verification ends with (0: none).
        uint16_t pinPadStatus = 0;
        // What SCardControl received on this reader.
        std::vector<Bytes> controls;
        // The ATR the reader reports for its card instead of the card's own
        // (empty: the card's).
        Bytes atr;
        // The card is mute: status shows it present and mute, with no ATR,
        // or with `atr` when that is set (a reader that still reports the
        // reset answer of a card that then went mute).
        bool mute = false;
    };

    SimulatedReaders() = default;
    // Waits for calls that are still blocked in another thread.
    ~SimulatedReaders() override;
    SimulatedReaders(const SimulatedReaders&) = delete;
    SimulatedReaders& operator=(const SimulatedReaders&) = delete;

    // Readers and cards. Readers are numbered in the order they were added.
    size_t AddReader(const std::string& name);
    void RemoveReader(size_t reader);
    CardSim::Card* Insert(size_t reader, CardSim::CardState state);
    void Remove(size_t reader);
    CardSim::Card* CardIn(size_t reader);
    ReaderOptions& Reader(size_t reader);
    const std::string& Name(size_t reader) const;
    CardSim::ReaderBank& Bank() { return bank_; }
    // Commands transmitted so far (to cards and to the handler).
    int CommandCount() const;

    // Scripts.
    LONG establishResult = 0;
    std::deque<LONG> beginResults;     // empty: the card's own answer (0)
    std::deque<LONG> statusResults;    // likewise
    std::deque<LONG> reconnectResults; // likewise
    // SCARD_ATTR_CURRENT_PROTOCOL_TYPE answers this; 0 gives the protocol.
    LONG attribResult = qelwin::SCARD_E_UNSUPPORTED_FEATURE;
    DWORD attribProtocol = qelwin::SCARD_PROTOCOL_T1;    // of handles without a card
    DWORD reconnectProtocol = qelwin::SCARD_PROTOCOL_T1; // likewise
    // The friendly name of handles without a card.
    std::string friendlyName = "Scripted Reader 00 00";
    // Answers a command instead of a card; a PC/SC error through `error`.
    std::function<Bytes(const Bytes& command, LONG& error)> onTransmit;
    // Answers a control call instead of the PIN-pad behaviour.
    std::function<LONG(DWORD code, const Bytes& in, Bytes& out)> onControl;
    // Answers taken in order when no handler is set and no card is reached.
    std::deque<Bytes> answers;

    // While blocked, SCardBeginTransaction (Block), SCardReconnect
    // (BlockReconnect) or SCardConnect (BlockConnect) wait until released.
    void Block();
    void Unblock();
    void BlockReconnect(bool on);
    void BlockConnect(bool on);
    // Another program holds the reader's card exclusively: connects are
    // refused with SCARD_E_SHARING_VIOLATION and status waits see the
    // reader in use, exclusively, until the hold ends.
    void HoldExclusively(size_t reader, bool on);

    // The call log: "Establish", "Release", "Connect", "Disconnect
    // <disposition>", "Begin", "End <disposition>",
    // "Status", "Reconnect <protocols> <initialization>", "GetAttrib <id>",
    // "FreeMemory", "Transmit <hex>", "Control <code>".
    std::vector<std::string> Calls() const;
    int Count(const std::string& prefix) const;
    // Waits (at most `ms`) until a call with the prefix was logged `count` times.
    bool WaitFor(const std::string& prefix, int count, int ms = 5000) const;
    // The commands transmitted, in order (read it while no call runs).
    std::vector<Bytes> sent;
    // Every SCardControl call: its code and input.
    std::vector<std::pair<DWORD, Bytes>> controls;

    LONG SCardEstablishContext(DWORD, const void*, const void*, SCARDCONTEXT* context) override;
    LONG SCardReleaseContext(SCARDCONTEXT) override;
    LONG SCardListReaders(SCARDCONTEXT, const char*, char* readers, DWORD* length) override;
    LONG SCardGetAttrib(SCARDHANDLE handle, DWORD attributeId, BYTE* attribute, DWORD* length) override;
    LONG SCardFreeMemory(SCARDCONTEXT, const void* memory) override;
    LONG SCardBeginTransaction(SCARDHANDLE handle) override;
    LONG SCardEndTransaction(SCARDHANDLE handle, DWORD disposition) override;
    LONG SCardGetStatusChange(SCARDCONTEXT, DWORD timeout, SCARD_READERSTATEA* states, DWORD count) override;
    LONG SCardCancel(SCARDCONTEXT) override;
    LONG SCardConnect(SCARDCONTEXT, const char* reader, DWORD, DWORD preferred, SCARDHANDLE* handle,
                      DWORD* protocol) override;
    LONG SCardReconnect(SCARDHANDLE handle, DWORD, DWORD preferred, DWORD initialization, DWORD* protocol) override;
    LONG SCardDisconnect(SCARDHANDLE handle, DWORD disposition) override;
    LONG SCardTransmit(SCARDHANDLE handle, const SCARD_IO_REQUEST*, const BYTE* send, DWORD sendLength,
                       SCARD_IO_REQUEST*, BYTE* receive, DWORD* receiveLength) override;
    LONG SCardStatus(SCARDHANDLE handle, char* readerName, DWORD* readerLength, DWORD* state, DWORD* protocol,
                     BYTE* atr, DWORD* atrLength) override;
    LONG SCardControl(SCARDHANDLE handle, DWORD code, const void* in, DWORD inSize, void* out, DWORD outSize,
                      DWORD* returned) override;

private:
    struct Slot {
        std::string name;
        bool plugged = true;
        bool heldExclusively = false;
        ReaderOptions options;
    };
    // What a handle from SCardConnect is bound to.
    struct Binding {
        size_t reader;
        uint32_t events; // the reader's event count at connect
    };
    enum class Bound { None, Live, Dead };

    Bound Resolve(SCARDHANDLE handle, Binding& binding) const;
    DWORD ProtocolOf(size_t reader);
    DWORD StateOf(const std::string& reader, BYTE* atr, DWORD* atrLength);
    void Log(const std::string& call);
    static LONG Next(std::deque<LONG>& results);
    void Notify();

    CardSim::ReaderBank bank_;
    mutable std::mutex mutex_;
    std::condition_variable changed_;
    std::vector<Slot> slots_;
    std::vector<std::unique_ptr<CardSim::Card>> removed_;
    std::vector<Binding> handles_; // handle = kHandleBase + index
    std::vector<std::string> calls_;
    bool blocked_ = false;
    bool blockReconnect_ = false;
    bool blockConnect_ = false;
    bool cancelled_ = false;
    DWORD readerSetChanges_ = 0; // in the event count of the PnP notification entry
    int active_ = 0; // calls a worker thread may make, from entry to return: the destructor waits for them

    class InFlight {
    public:
        explicit InFlight(SimulatedReaders& readers);
        ~InFlight();
        InFlight(const InFlight&) = delete;
        InFlight& operator=(const InFlight&) = delete;

    private:
        SimulatedReaders& readers_;
    };
};

} // namespace TestSupport
