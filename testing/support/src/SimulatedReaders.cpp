#include "testsupport/SimulatedReaders.h"

#include <algorithm>
#include <chrono>
#include <cstring>
#include <thread>

#include "core/PinPadFeatures.h"
#include "testsupport/Hex.h"

namespace TestSupport {

namespace w = qelwin;
using Tarnel::Core::FEATURE_VERIFY_PIN_DIRECT;

namespace {

constexpr SCARDHANDLE kHandleBase = 0x51000;

// Copies a text with its terminator, allocating when the caller asks so.
LONG HandOut(const std::string& text, char* buffer, DWORD* length)
{
    if (*length == w::SCARD_AUTOALLOCATE) {
        char* copy = new char[text.size()];
        std::memcpy(copy, text.data(), text.size());
        *reinterpret_cast<char**>(buffer) = copy;
    } else if (buffer != nullptr) {
        if (*length < text.size())
            return w::SCARD_E_INSUFFICIENT_BUFFER;
        std::memcpy(buffer, text.data(), text.size());
    }
    *length = static_cast<DWORD>(text.size());
    return 0;
}

} // namespace

SimulatedReaders::InFlight::InFlight(SimulatedReaders& readers) : readers_(readers)
{
    std::lock_guard<std::mutex> lock(readers_.mutex_);
    ++readers_.active_;
}

SimulatedReaders::InFlight::~InFlight()
{
    std::lock_guard<std::mutex> lock(readers_.mutex_);
    --readers_.active_;
    readers_.changed_.notify_all();
}

SimulatedReaders::~SimulatedReaders()
{
    std::unique_lock<std::mutex> lock(mutex_);
    blocked_ = false;
    blockReconnect_ = false;
    blockConnect_ = false;
    changed_.notify_all();
    changed_.wait(lock, [this] { return active_ == 0; });
}

size_t SimulatedReaders::AddReader(const std::string& name)
{
    bank_.AddReader(name);
    std::lock_guard<std::mutex> lock(mutex_);
    slots_.push_back(Slot{name, true, false, {}});
    ++readerSetChanges_;
    changed_.notify_all();
    return slots_.size() - 1;
}

void SimulatedReaders::RemoveReader(size_t reader)
{
    std::lock_guard<std::mutex> lock(mutex_);
    Slot& slot = slots_.at(reader);
    bank_.RemoveReader(slot.name);
    slot.plugged = false;
    ++readerSetChanges_;
    changed_.notify_all();
}

CardSim::Card* SimulatedReaders::Insert(size_t reader, CardSim::CardState state)
{
    const std::string name = Name(reader);
    auto card = std::make_unique<CardSim::Card>(std::move(state));
    CardSim::Card* raw = card.get();
    Remove(reader);
    bank_.Insert(name, std::move(card));
    Notify();
    return raw;
}

void SimulatedReaders::Remove(size_t reader)
{
    // The card object stays alive for the test.
    std::unique_ptr<CardSim::Card> card = bank_.Remove(Name(reader));
    std::lock_guard<std::mutex> lock(mutex_);
    if (card)
        removed_.push_back(std::move(card));
    changed_.notify_all();
}

CardSim::Card* SimulatedReaders::CardIn(size_t reader)
{
    CardSim::Card* found = nullptr;
    bank_.WithCard(Name(reader), [&](CardSim::Card& card) { found = &card; });
    return found;
}

SimulatedReaders::ReaderOptions& SimulatedReaders::Reader(size_t reader)
{
    std::lock_guard<std::mutex> lock(mutex_);
    return slots_.at(reader).options;
}

const std::string& SimulatedReaders::Name(size_t reader) const
{
    std::lock_guard<std::mutex> lock(mutex_);
    return slots_.at(reader).name;
}

int SimulatedReaders::CommandCount() const
{
    std::lock_guard<std::mutex> lock(mutex_);
    return static_cast<int>(sent.size());
}

void SimulatedReaders::Block()
{
    std::lock_guard<std::mutex> lock(mutex_);
    blocked_ = true;
}

void SimulatedReaders::Unblock()
{
    std::lock_guard<std::mutex> lock(mutex_);
    blocked_ = false;
    changed_.notify_all();
}

void SimulatedReaders::BlockReconnect(bool on)
{
    std::lock_guard<std::mutex> lock(mutex_);
    blockReconnect_ = on;
    changed_.notify_all();
}

void SimulatedReaders::BlockConnect(bool on)
{
    std::lock_guard<std::mutex> lock(mutex_);
    blockConnect_ = on;
    changed_.notify_all();
}

void SimulatedReaders::HoldExclusively(size_t reader, bool on)
{
    std::lock_guard<std::mutex> lock(mutex_);
    slots_.at(reader).heldExclusively = on;
    changed_.notify_all();
}

std::vector<std::string> SimulatedReaders::Calls() const
{
    std::lock_guard<std::mutex> lock(mutex_);
    return calls_;
}

int SimulatedReaders::Count(const std::string& prefix) const
{
    int n = 0;
    for (const std::string& call : Calls())
        n += call.rfind(prefix, 0) == 0;
    return n;
}

bool SimulatedReaders::WaitFor(const std::string& prefix, int count, int ms) const
{
    for (int i = 0; i < ms / 10; ++i) {
        if (Count(prefix) >= count)
            return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return false;
}

void SimulatedReaders::Log(const std::string& call)
{
    std::lock_guard<std::mutex> lock(mutex_);
    calls_.push_back(call);
}

void SimulatedReaders::Notify()
{
    std::lock_guard<std::mutex> lock(mutex_);
    changed_.notify_all();
}

LONG SimulatedReaders::Next(std::deque<LONG>& results)
{
    if (results.empty())
        return 0;
    const LONG rv = results.front();
    results.pop_front();
    return rv;
}

SimulatedReaders::Bound SimulatedReaders::Resolve(SCARDHANDLE handle, Binding& binding) const
{
    std::lock_guard<std::mutex> lock(mutex_);
    if (handle < kHandleBase || handle - kHandleBase >= handles_.size())
        return Bound::None;
    binding = handles_[handle - kHandleBase];
    const std::string& name = slots_[binding.reader].name;
    if (!bank_.Present(name) || bank_.EventCount(name) != binding.events)
        return Bound::Dead;
    return Bound::Live;
}

DWORD SimulatedReaders::ProtocolOf(size_t reader)
{
    DWORD protocol = w::SCARD_PROTOCOL_T1;
    bank_.WithCard(Name(reader), [&](CardSim::Card& card) {
        if (card.State().profile.protocol == CardSim::Protocol::T0)
            protocol = w::SCARD_PROTOCOL_T0;
    });
    return protocol;
}

LONG SimulatedReaders::SCardEstablishContext(DWORD, const void*, const void*, SCARDCONTEXT* context)
{
    Log("Establish");
    *context = establishResult == 0 ? 0x5151 : 0;
    return establishResult;
}

LONG SimulatedReaders::SCardReleaseContext(SCARDCONTEXT)
{
    Log("Release");
    return 0;
}

LONG SimulatedReaders::SCardListReaders(SCARDCONTEXT, const char*, char* readers, DWORD* length)
{
    std::string multi;
    for (const std::string& name : bank_.Readers())
        multi += name + '\0';
    if (multi.empty())
        return w::SCARD_E_NO_READERS_AVAILABLE;
    multi += '\0';
    return HandOut(multi, readers, length);
}

LONG SimulatedReaders::SCardGetAttrib(SCARDHANDLE handle, DWORD attributeId, BYTE* attribute, DWORD* length)
{
    Log("GetAttrib " + std::to_string(attributeId));
    Binding binding{};
    const Bound bound = Resolve(handle, binding);
    if (bound == Bound::Dead)
        return w::SCARD_W_REMOVED_CARD;
    if (attributeId == w::SCARD_ATTR_CURRENT_PROTOCOL_TYPE) {
        if (attribResult == 0)
            *reinterpret_cast<DWORD*>(attribute) = bound == Bound::Live ? ProtocolOf(binding.reader) : attribProtocol;
        return attribResult;
    }
    if (attributeId != w::SCARD_ATTR_DEVICE_FRIENDLY_NAME_A)
        return w::SCARD_E_UNSUPPORTED_FEATURE;
    const std::string name = (bound == Bound::Live ? Name(binding.reader) : friendlyName) + '\0';
    if (*length != w::SCARD_AUTOALLOCATE)
        return w::SCARD_E_INVALID_PARAMETER;
    return HandOut(name, reinterpret_cast<char*>(attribute), length);
}

LONG SimulatedReaders::SCardFreeMemory(SCARDCONTEXT, const void* memory)
{
    Log("FreeMemory");
    delete[] static_cast<const char*>(memory);
    return 0;
}

LONG SimulatedReaders::SCardBeginTransaction(SCARDHANDLE handle)
{
    const InFlight call(*this);
    Log("Begin");
    LONG scripted = 0;
    {
        std::unique_lock<std::mutex> lock(mutex_);
        changed_.wait(lock, [this] { return !blocked_; });
        scripted = Next(beginResults);
    }
    if (scripted != 0)
        return scripted;
    Binding binding{};
    return Resolve(handle, binding) == Bound::Dead ? w::SCARD_W_REMOVED_CARD : 0;
}

LONG SimulatedReaders::SCardEndTransaction(SCARDHANDLE handle, DWORD disposition)
{
    const InFlight call(*this);
    Log("End " + std::to_string(disposition));
    return SCardDisconnect(handle, disposition);
}

DWORD SimulatedReaders::StateOf(const std::string& reader, BYTE* atr, DWORD* atrLength)
{
    bool plugged = false;
    bool held = false;
    bool mute = false;
    Bytes atrOverride;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        *atrLength = 0;
        if (reader == kPnpNotification)
            return readerSetChanges_ << 16;
        for (const Slot& slot : slots_) {
            if (slot.name != reader)
                continue;
            plugged |= slot.plugged;
            held |= slot.heldExclusively;
            mute |= slot.options.mute;
            if (!slot.options.atr.empty())
                atrOverride = slot.options.atr;
        }
    }
    *atrLength = 0;
    if (!plugged)
        return w::SCARD_STATE_UNKNOWN | w::SCARD_STATE_CHANGED;
    DWORD state = w::SCARD_STATE_EMPTY;
    if (bank_.Present(reader)) {
        state = w::SCARD_STATE_PRESENT | (held ? w::SCARD_STATE_INUSE | w::SCARD_STATE_EXCLUSIVE : 0);
        if (mute)
            state |= w::SCARD_STATE_MUTE;
        // A mute card has no ATR of its own.
        const Bytes bytes = !atrOverride.empty() ? atrOverride : mute ? Bytes() : bank_.Atr(reader);
        if (!bytes.empty())
            std::memcpy(atr, bytes.data(), std::min<size_t>(bytes.size(), 36));
        *atrLength = static_cast<DWORD>(std::min<size_t>(bytes.size(), 36));
    }
    return state | (bank_.EventCount(reader) << 16);
}

LONG SimulatedReaders::SCardGetStatusChange(SCARDCONTEXT, DWORD timeout, SCARD_READERSTATEA* states, DWORD count)
{
    auto changed = [&] {
        bool any = false;
        for (DWORD i = 0; i < count; ++i) {
            SCARD_READERSTATEA& state = states[i];
            DWORD event = StateOf(state.szReader != nullptr ? state.szReader : "", state.rgbAtr, &state.cbAtr);
            if ((event & ~w::SCARD_STATE_CHANGED) != (state.dwCurrentState & ~w::SCARD_STATE_CHANGED)) {
                event |= w::SCARD_STATE_CHANGED;
                any = true;
            }
            state.dwEventState = event;
        }
        return any;
    };
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeout);
    std::unique_lock<std::mutex> lock(mutex_);
    for (;;) {
        if (cancelled_) {
            cancelled_ = false;
            return w::SCARD_E_CANCELLED;
        }
        lock.unlock();
        const bool any = changed();
        lock.lock();
        if (any)
            return 0;
        if (timeout != w::INFINITE) {
            if (changed_.wait_until(lock, deadline) == std::cv_status::timeout && !cancelled_)
                return w::SCARD_E_TIMEOUT;
        } else {
            changed_.wait_for(lock, std::chrono::milliseconds(100));
        }
    }
}

LONG SimulatedReaders::SCardCancel(SCARDCONTEXT)
{
    std::lock_guard<std::mutex> lock(mutex_);
    cancelled_ = true;
    changed_.notify_all();
    return 0;
}

LONG SimulatedReaders::SCardConnect(SCARDCONTEXT, const char* reader, DWORD, DWORD preferred, SCARDHANDLE* handle,
                                    DWORD* protocol)
{
    const InFlight call(*this);
    Log("Connect");
    size_t index = 0;
    {
        std::unique_lock<std::mutex> lock(mutex_);
        changed_.wait(lock, [this] { return !blockConnect_; });
    }
    const bool present = reader != nullptr && bank_.Present(reader);
    {
        std::lock_guard<std::mutex> lock(mutex_);
        while (index < slots_.size() && !(reader != nullptr && slots_[index].name == reader && slots_[index].plugged))
            ++index;
        if (index == slots_.size())
            return w::SCARD_E_UNKNOWN_READER;
        if (slots_[index].heldExclusively && present)
            return w::SCARD_E_SHARING_VIOLATION;
    }
    if (!bank_.Connect(reader))
        return w::SCARD_E_NO_SMARTCARD;
    const DWORD own = ProtocolOf(index);
    if ((preferred & own) == 0)
        return w::SCARD_E_PROTO_MISMATCH;
    std::lock_guard<std::mutex> lock(mutex_);
    handles_.push_back(Binding{index, bank_.EventCount(reader)});
    *handle = kHandleBase + handles_.size() - 1;
    *protocol = own;
    return 0;
}

LONG SimulatedReaders::SCardReconnect(SCARDHANDLE handle, DWORD, DWORD preferred, DWORD initialization,
                                      DWORD* protocol)
{
    const InFlight call(*this);
    Log("Reconnect " + std::to_string(preferred) + " " + std::to_string(initialization));
    LONG scripted = 0;
    {
        std::unique_lock<std::mutex> lock(mutex_);
        changed_.wait(lock, [this] { return !blockReconnect_; });
        scripted = Next(reconnectResults);
    }
    if (scripted != 0)
        return scripted;
    Binding binding{};
    switch (Resolve(handle, binding)) {
    case Bound::Dead:
        return w::SCARD_W_REMOVED_CARD;
    case Bound::None:
        *protocol = reconnectProtocol;
        return 0;
    case Bound::Live:
        break;
    }
    if (initialization != w::SCARD_LEAVE_CARD)
        bank_.Release(Name(binding.reader), CardSim::ReaderBank::Disposition::Reset);
    *protocol = ProtocolOf(binding.reader);
    return 0;
}

LONG SimulatedReaders::SCardDisconnect(SCARDHANDLE handle, DWORD disposition)
{
    Log("Disconnect " + std::to_string(disposition));
    Binding binding{};
    if (Resolve(handle, binding) != Bound::Live)
        return 0;
    using D = CardSim::ReaderBank::Disposition;
    const D how = disposition == w::SCARD_RESET_CARD     ? D::Reset
                  : disposition == w::SCARD_UNPOWER_CARD ? D::Unpower
                  : disposition == w::SCARD_EJECT_CARD   ? D::Eject
                                                         : D::Leave;
    bank_.Release(Name(binding.reader), how);
    if (how == D::Eject)
        Notify();
    return 0;
}

LONG SimulatedReaders::SCardTransmit(SCARDHANDLE handle, const SCARD_IO_REQUEST*, const BYTE* send, DWORD sendLength,
                                     SCARD_IO_REQUEST*, BYTE* receive, DWORD* receiveLength)
{
    const Bytes command(send, send + sendLength);
    {
        std::lock_guard<std::mutex> lock(mutex_);
        sent.push_back(command);
        calls_.push_back("Transmit " + ToHex(command));
    }
    LONG error = 0;
    Bytes answer;
    Binding binding{};
    if (onTransmit) {
        answer = onTransmit(command, error);
    } else {
        const Bound bound = Resolve(handle, binding);
        std::unique_lock<std::mutex> lock(mutex_);
        if (bound == Bound::Dead) {
            return w::SCARD_W_REMOVED_CARD;
        } else if (!answers.empty()) {
            answer = answers.front();
            answers.pop_front();
        } else if (bound == Bound::None) {
            answer = {0x6F, 0x00};
        } else {
            lock.unlock();
            const std::string name = Name(binding.reader);
            answer = bank_.Transmit(name, command);
            if (answer.empty()) {
                Notify();
                return w::SCARD_W_REMOVED_CARD;
            }
        }
    }
    if (error != 0)
        return error;
    if (answer.size() > *receiveLength)
        return w::SCARD_E_INSUFFICIENT_BUFFER;
    if (!answer.empty())
        std::memcpy(receive, answer.data(), answer.size());
    *receiveLength = static_cast<DWORD>(answer.size());
    return 0;
}

LONG SimulatedReaders::SCardStatus(SCARDHANDLE handle, char* readerName, DWORD* readerLength, DWORD* state,
                                   DWORD* protocol, BYTE* atr, DWORD* atrLength)
{
    const InFlight call(*this);
    Log("Status");
    LONG scripted = 0;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        scripted = Next(statusResults);
    }
    Binding binding{};
    const Bound bound = Resolve(handle, binding);
    if (scripted != 0 || bound == Bound::None)
        return scripted;
    if (bound == Bound::Dead)
        return w::SCARD_W_REMOVED_CARD;
    const std::string name = Name(binding.reader);
    if (readerLength != nullptr) {
        const LONG rv = HandOut(name + '\0', readerName, readerLength);
        if (rv != 0)
            return rv;
    }
    if (state != nullptr)
        *state = w::SCARD_SPECIFIC;
    if (protocol != nullptr)
        *protocol = ProtocolOf(binding.reader);
    if (atrLength != nullptr) {
        const Bytes bytes = bank_.Atr(name);
        if (atr != nullptr && !bytes.empty() && *atrLength >= bytes.size())
            std::memcpy(atr, bytes.data(), bytes.size());
        *atrLength = static_cast<DWORD>(bytes.size());
    }
    return 0;
}

LONG SimulatedReaders::SCardControl(SCARDHANDLE handle, DWORD code, const void* in, DWORD inSize, void* out,
                                    DWORD outSize, DWORD* returned)
{
    Log("Control " + std::to_string(code));
    const auto* bytes = static_cast<const uint8_t*>(in);
    const Bytes input(bytes, bytes + (in != nullptr ? inSize : 0));
    {
        std::lock_guard<std::mutex> lock(mutex_);
        controls.emplace_back(code, input);
    }
    Binding binding{};
    const Bound bound = Resolve(handle, binding);
    Bytes output;
    LONG result = w::SCARD_E_UNSUPPORTED_FEATURE;
    if (onControl) {
        result = onControl(code, input, output);
    } else if (bound == Bound::Dead) {
        return w::SCARD_W_REMOVED_CARD;
    } else if (bound == Bound::Live) {
        std::lock_guard<std::mutex> lock(mutex_);
        ReaderOptions& options = slots_[binding.reader].options;
        if (options.pinPadStatus != 0) {
            options.controls.push_back(input);
            result = 0;
            if (code == w::CM_IOCTL_GET_FEATURE_REQUEST)
                output = {FEATURE_VERIFY_PIN_DIRECT, 4, 0x42, 0x33, 0x00, 0x06};
            else
                output = {static_cast<uint8_t>(options.pinPadStatus >> 8),
                          static_cast<uint8_t>(options.pinPadStatus)};
        }
    }
    if (result != 0)
        return result;
    if (output.size() > outSize)
        return w::SCARD_E_INSUFFICIENT_BUFFER;
    if (!output.empty())
        std::memcpy(out, output.data(), output.size());
    *returned = static_cast<DWORD>(output.size());
    return 0;
}

} // namespace TestSupport
