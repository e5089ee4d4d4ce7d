// Readers with simulated cards behind the core's PC/SC interface, in the
// test's own process: connect, transactions, reset and transmit reach the
// cards of testing/cardsim; a card can be swapped; a PIN-pad reader answers
// its verification with a status word the test sets.
#pragma once

#include <cstring>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "cardsim/Card.h"
#include "core/IWinSCard.h"
#include "core/PinPadFeatures.h"
#include "platform/WinError.h"

namespace profiletest {

using namespace Tarnel::Core;
namespace w = qelwin;

// Keeps a list of reader slots and turns PC/SC calls into operations on the card in the addressed
// slot. SCardConnect packs the slot's position and its generation into a handle, and later card
// calls resolve that handle through Live. Insert raises the generation, so a swap makes all older
// handles of that reader stale, and the same number tells SCardGetStatusChange callers that
// something happened. Add a reader and insert a card before connecting.
class SimulatedCardReaders : public IWinSCard {
public:
    struct Slot {
        std::string name;
        std::unique_ptr<CardSim::Card> card;
        // Goes up with each Insert. It is part of handles and of the reported reader state.
        uint32_t generation = 1;
        // PIN pad: the status word its verification ends with (0: no PIN pad).
        uint16_t pinPadStatus = 0;
        // Input of each control call the PIN pad accepted, feature requests included, in order of
        // arrival.
        std::vector<std::vector<uint8_t>> controls;
    };

    size_t AddReader(const std::string& name)
    {
        std::lock_guard<std::recursive_mutex> lock(mutex_);
        // Slots are held by pointer, so a reference from At() stays valid when the list grows. The
        // returned index is what Insert, CardIn and At expect.
        slots_.push_back(std::make_unique<Slot>());
        slots_.back()->name = name;
        return slots_.size() - 1;
    }
    // Puts a card into the reader (a swap when one is there already).
    CardSim::Card* Insert(size_t reader, CardSim::CardState state)
    {
        std::lock_guard<std::recursive_mutex> lock(mutex_);
        Slot& slot = *slots_.at(reader);
        // The slot owns the card. Replacing it destroys the previous one, so pointers from an
        // earlier Insert or CardIn for this reader must no longer be used. An index out of range
        // throws from at().
        slot.card = std::make_unique<CardSim::Card>(std::move(state));
        ++slot.generation;
        return slot.card.get();
    }
    // Null while the reader is empty.
    CardSim::Card* CardIn(size_t reader) { return slots_.at(reader)->card.get(); }
    Slot& At(size_t reader) { return *slots_.at(reader); }
    int commandCount = 0;

    LONG SCardEstablishContext(DWORD, const void*, const void*, SCARDCONTEXT* context) override
    {
        *context = 0x5151;
        return 0;
    }
    LONG SCardReleaseContext(SCARDCONTEXT) override { return 0; }
    LONG SCardListReaders(SCARDCONTEXT, const char*, char* readers, DWORD* length) override
    {
        // Builds a multi-string: each name with its NUL, then one more NUL to end the list.
        // Readers "A" and "BC" give 2 + 3 + 1 = 6 bytes; without readers the list is a single NUL
        // and the call still succeeds.
        std::string multi;
        for (const auto& slot : slots_)
            multi += slot->name + '\0';
        multi += '\0';
        // Three ways to ask: auto-allocation stores a new[] buffer that SCardFreeMemory must
        // release, a given buffer must hold the whole list, and a null buffer only learns the
        // size.
        if (*length == w::SCARD_AUTOALLOCATE) {
            char* copy = new char[multi.size()];
            std::memcpy(copy, multi.data(), multi.size());
            *reinterpret_cast<char**>(readers) = copy;
        } else if (readers != nullptr) {
            if (*length < multi.size())
                return w::SCARD_E_INSUFFICIENT_BUFFER;
            std::memcpy(readers, multi.data(), multi.size());
        }
        *length = static_cast<DWORD>(multi.size());
        return 0;
    }
    LONG SCardGetAttrib(SCARDHANDLE, DWORD, BYTE*, DWORD*) override { return w::SCARD_E_UNSUPPORTED_FEATURE; }
    LONG SCardFreeMemory(SCARDCONTEXT, const void* memory) override
    {
        delete[] static_cast<const char*>(memory);
        return 0;
    }
    // Checks the handle only. No exclusive hold is taken, so two callers can both be inside a
    // transaction.
    LONG SCardBeginTransaction(SCARDHANDLE handle) override { return Live(handle) ? 0 : w::SCARD_W_REMOVED_CARD; }
    LONG SCardEndTransaction(SCARDHANDLE handle, DWORD disposition) override
    {
        return Dispose(handle, disposition);
    }
    LONG SCardGetStatusChange(SCARDCONTEXT, DWORD, SCARD_READERSTATEA* states, DWORD count) override
    {
        std::lock_guard<std::recursive_mutex> lock(mutex_);
        // Answers at once with 0, whatever the timeout and even when nothing changed, so the
        // caller has to look at the CHANGED bit of each entry.
        for (DWORD i = 0; i < count; ++i) {
            SCARD_READERSTATEA& state = states[i];
            Slot* slot = Find(state.szReader);
            DWORD event = w::SCARD_STATE_UNKNOWN;
            state.cbAtr = 0;
            if (slot != nullptr && slot->card) {
                event = w::SCARD_STATE_PRESENT;
                const auto& atr = slot->card->Atr();
                state.cbAtr = static_cast<DWORD>(atr.size());
                std::memcpy(state.rgbAtr, atr.data(), atr.size());
            } else if (slot != nullptr) {
                event = w::SCARD_STATE_EMPTY;
            }
            // The generation goes into the high word, as an event counter. With a card of
            // generation 2 the state is 0x00020020; after a swap it is 0x00030020, so the swap
            // shows although a card is present both times. An unknown reader gets counter 0.
            event |= (slot != nullptr ? slot->generation : 0) << 16;
            // CHANGED is masked out on both sides, so a caller can pass back the event state it
            // last received, with that bit still set, and be told of no change.
            if ((event & ~w::SCARD_STATE_CHANGED) != (state.dwCurrentState & ~w::SCARD_STATE_CHANGED))
                event |= w::SCARD_STATE_CHANGED;
            state.dwEventState = event;
        }
        return 0;
    }
    LONG SCardCancel(SCARDCONTEXT) override { return 0; }
    LONG SCardConnect(SCARDCONTEXT, const char* reader, DWORD, DWORD preferred, SCARDHANDLE* handle,
                      DWORD* protocol) override
    {
        std::lock_guard<std::recursive_mutex> lock(mutex_);
        Slot* slot = Find(reader);
        if (slot == nullptr)
            return w::SCARD_E_UNKNOWN_READER;
        if (!slot->card)
            return w::SCARD_E_NO_SMARTCARD;
        // A card that was unpowered by an earlier disconnect is started again here. This happens
        // before the protocol check, so it stays powered even when the connect is then refused.
        if (!slot->card->Powered())
            slot->card->PowerOn();
        const DWORD own = slot->card->State().profile.protocol == CardSim::Protocol::T0 ? w::SCARD_PROTOCOL_T0
                                                                                         : w::SCARD_PROTOCOL_T1;
        // The preferred value is a bit mask; the card speaks one protocol, and the mask has to
        // include it.
        if ((preferred & own) == 0)
            return w::SCARD_E_PROTO_MISMATCH;
        *protocol = own;
        *handle = Handle(*slot);
        return 0;
    }
    LONG SCardReconnect(SCARDHANDLE handle, DWORD, DWORD, DWORD initialization, DWORD* protocol) override
    {
        std::lock_guard<std::recursive_mutex> lock(mutex_);
        Slot* slot = Live(handle);
        if (slot == nullptr)
            return w::SCARD_W_REMOVED_CARD;
        // Every initialization other than leaving the card alone is a plain reset, unpowering
        // included. The generation stays the same, so the handle remains good.
        if (initialization != w::SCARD_LEAVE_CARD)
            slot->card->Reset();
        *protocol = slot->card->State().profile.protocol == CardSim::Protocol::T0 ? w::SCARD_PROTOCOL_T0
                                                                                   : w::SCARD_PROTOCOL_T1;
        return 0;
    }
    LONG SCardDisconnect(SCARDHANDLE handle, DWORD disposition) override { return Dispose(handle, disposition); }
    LONG SCardTransmit(SCARDHANDLE handle, const SCARD_IO_REQUEST*, const BYTE* send, DWORD sendLength,
                       SCARD_IO_REQUEST*, BYTE* receive, DWORD* receiveLength) override
    {
        std::lock_guard<std::recursive_mutex> lock(mutex_);
        Slot* slot = Live(handle);
        if (slot == nullptr)
            return w::SCARD_W_REMOVED_CARD;
        // Counted before the card answers, so commands that end in an error below are included.
        ++commandCount;
        const CardSim::Bytes answer = slot->card->Transmit(CardSim::Bytes(send, send + sendLength));
        if (answer.empty())
            return w::SCARD_W_REMOVED_CARD;
        // The length holds the buffer's capacity on entry and the answer's size on success. When
        // the buffer is too small the card has already carried out the command, and the length is
        // left unchanged.
        if (answer.size() > *receiveLength)
            return w::SCARD_E_INSUFFICIENT_BUFFER;
        std::memcpy(receive, answer.data(), answer.size());
        *receiveLength = static_cast<DWORD>(answer.size());
        return 0;
    }
    LONG SCardStatus(SCARDHANDLE handle, char* readerName, DWORD* readerLength, DWORD* state, DWORD* protocol,
                     BYTE* atr, DWORD* atrLength) override
    {
        std::lock_guard<std::recursive_mutex> lock(mutex_);
        Slot* slot = Live(handle);
        if (slot == nullptr)
            return w::SCARD_W_REMOVED_CARD;
        if (readerLength != nullptr) {
            const std::string name = slot->name + '\0';
            if (*readerLength == w::SCARD_AUTOALLOCATE) {
                char* copy = new char[name.size()];
                std::memcpy(copy, name.data(), name.size());
                *reinterpret_cast<char**>(readerName) = copy;
            } else if (readerName != nullptr && *readerLength >= name.size()) {
                std::memcpy(readerName, name.data(), name.size());
            }
            *readerLength = static_cast<DWORD>(name.size());
        }
        if (state != nullptr)
            *state = w::SCARD_SPECIFIC;
        if (protocol != nullptr)
            *protocol = slot->card->State().profile.protocol == CardSim::Protocol::T0 ? w::SCARD_PROTOCOL_T0
                                                                                       : w::SCARD_PROTOCOL_T1;
        if (atrLength != nullptr) {
            const auto& bytes = slot->card->Atr();
            if (atr != nullptr && *atrLength >= bytes.size())
                std::memcpy(atr, bytes.data(), bytes.size());
            *atrLength = static_cast<DWORD>(bytes.size());
        }
        return 0;
    }
    LONG SCardControl(SCARDHANDLE handle, DWORD code, const void* in, DWORD inSize, void* out, DWORD outSize,
                      DWORD* returned) override
    {
        std::lock_guard<std::recursive_mutex> lock(mutex_);
        Slot* slot = Live(handle);
        if (slot == nullptr)
            return w::SCARD_W_REMOVED_CARD;
        if (slot->pinPadStatus == 0)
            return w::SCARD_E_UNSUPPORTED_FEATURE;
        const auto* bytes = static_cast<const uint8_t*>(in);
        // Recorded before the code is looked at, so a test finds the feature request in controls
        // ahead of the verification.
        slot->controls.emplace_back(bytes, bytes + inSize);
        auto* answer = static_cast<uint8_t*>(out);
        if (code == w::CM_IOCTL_GET_FEATURE_REQUEST) {
            // A single tag-length-value entry: the feature tag, the length 4 and four bytes of
            // control code.
            const uint8_t features[] = {FEATURE_VERIFY_PIN_DIRECT, 4, 0x42, 0x33, 0x00, 0x06};
            if (outSize < sizeof(features))
                return w::SCARD_E_INSUFFICIENT_BUFFER;
            std::memcpy(answer, features, sizeof(features));
            *returned = sizeof(features);
            return 0;
        }
        if (outSize < 2)
            return w::SCARD_E_INSUFFICIENT_BUFFER;
        // Any other control code is taken as the verification. It never reaches the simulated
        // card: the answer is the test's status word, high byte first, so 0x63C2 becomes 63 C2.
        answer[0] = static_cast<uint8_t>(slot->pinPadStatus >> 8);
        answer[1] = static_cast<uint8_t>(slot->pinPadStatus);
        *returned = 2;
        return 0;
    }

private:
    Slot* Find(const char* name)
    {
        for (auto& slot : slots_)
            if (name != nullptr && slot->name == name)
                return slot.get();
        return nullptr;
    }
    SCARDHANDLE Handle(const Slot& slot) const
    {
        for (size_t i = 0; i < slots_.size(); ++i)
            if (slots_[i].get() == &slot)
                return (static_cast<SCARDHANDLE>(slot.generation) << 20) | (i + 1);
        return 0;
    }
    // The slot of a handle whose card is still the one it was connected to.
    Slot* Live(SCARDHANDLE handle)
    {
        // Handle 0 wraps round to a huge index here and is turned away by the range check.
        const size_t index = (handle & 0xFFFFF) - 1;
        if (index >= slots_.size())
            return nullptr;
        Slot* slot = slots_[index].get();
        if (!slot->card || (handle >> 20) != slot->generation)
            return nullptr;
        return slot;
    }
    LONG Dispose(SCARDHANDLE handle, DWORD disposition)
    {
        std::lock_guard<std::recursive_mutex> lock(mutex_);
        Slot* slot = Live(handle);
        // A stale handle counts as success and touches nothing, so closing a connection after a
        // swap cannot reset or unpower the new card.
        if (slot == nullptr)
            return 0;
        if (disposition == w::SCARD_RESET_CARD)
            slot->card->Reset();
        else if (disposition == w::SCARD_UNPOWER_CARD)
            slot->card->PowerOff();
        return 0;
    }

    std::recursive_mutex mutex_;
    std::vector<std::unique_ptr<Slot>> slots_;
};

} // namespace profiletest
