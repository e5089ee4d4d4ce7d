// The pcsc-lite implementation of IWinSCard: the only file that sees
// pcsc-lite's headers. pcsc-lite's DWORD and LONG are 64-bit here and some
// of its values differ from Windows; this file converts both ways.
//
// pcsc-lite defines its constants as macros with the Windows names, so our
// Windows values are taken under other names before its headers come in.
#include <atomic>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <set>
#include <vector>

#include "platform/IWinSCard.h"
#include "platform/ScardAttributes.h"
#include "platform/WinError.h"
#include "platform/WinSCardTypes.h"

namespace {
namespace win {
constexpr qelwin::LONG kSuccess = qelwin::SCARD_S_SUCCESS;
constexpr qelwin::LONG kInvalidParameter = qelwin::SCARD_E_INVALID_PARAMETER;
constexpr qelwin::LONG kUnsupportedFeature = qelwin::SCARD_E_UNSUPPORTED_FEATURE;
constexpr qelwin::LONG kInsufficientBuffer = qelwin::SCARD_E_INSUFFICIENT_BUFFER;
constexpr qelwin::LONG kNoMemory = qelwin::SCARD_E_NO_MEMORY;
constexpr qelwin::DWORD kScopeSystem = qelwin::SCARD_SCOPE_SYSTEM;
constexpr qelwin::DWORD kProtocolT0 = qelwin::SCARD_PROTOCOL_T0;
constexpr qelwin::DWORD kProtocolT1 = qelwin::SCARD_PROTOCOL_T1;
constexpr qelwin::DWORD kProtocolRaw = qelwin::SCARD_PROTOCOL_RAW;
constexpr qelwin::DWORD kAutoAllocate = qelwin::SCARD_AUTOALLOCATE;
constexpr qelwin::DWORD kInfinite = qelwin::INFINITE;
constexpr qelwin::DWORD kStateUnknown = qelwin::SCARD_UNKNOWN;
constexpr qelwin::DWORD kStateAbsent = qelwin::SCARD_ABSENT;
constexpr qelwin::DWORD kStatePresent = qelwin::SCARD_PRESENT;
constexpr qelwin::DWORD kStateSwallowed = qelwin::SCARD_SWALLOWED;
constexpr qelwin::DWORD kStatePowered = qelwin::SCARD_POWERED;
constexpr qelwin::DWORD kStateNegotiable = qelwin::SCARD_NEGOTIABLE;
constexpr qelwin::DWORD kStateSpecific = qelwin::SCARD_SPECIFIC;
} // namespace win
} // namespace

#include <PCSC/winscard.h>
#include <PCSC/reader.h>

namespace Tarnel {
namespace Core {
namespace Windows {
namespace {

namespace w = qelwin;
// pcsc-lite's macros spell its own types; inside this namespace they mean
// pcsc-lite's, and ours are written w::.
using ::DWORD;
using ::LONG;
using namespace ::win;

// pcsc-lite gives SCARD_E_UNSUPPORTED_FEATURE the value of
// SCARD_E_UNEXPECTED (0x8010001F); where a feature can be unsupported the
// Windows code is meant.
constexpr long kPcscUnsupportedOrUnexpected = 0x8010001F;

w::LONG Result(long rv) { return static_cast<w::LONG>(static_cast<int32_t>(rv)); }

w::LONG FeatureResult(long rv)
{
    if (Result(rv) == static_cast<w::LONG>(kPcscUnsupportedOrUnexpected))
        return kUnsupportedFeature;
    return Result(rv);
}

::SCARDCONTEXT ToPcsc(w::SCARDCONTEXT handle) { return static_cast<::SCARDCONTEXT>(static_cast<intptr_t>(handle)); }
w::ULONG_PTR FromPcsc(long handle) { return static_cast<w::ULONG_PTR>(static_cast<intptr_t>(handle)); }

unsigned long ProtocolToPcsc(w::DWORD protocols)
{
    unsigned long out = protocols & (kProtocolT0 | kProtocolT1);
    if (protocols & kProtocolRaw)
        out |= SCARD_PROTOCOL_RAW;
    return out;
}

w::DWORD ProtocolFromPcsc(unsigned long protocols)
{
    w::DWORD out = static_cast<w::DWORD>(protocols & (SCARD_PROTOCOL_T0 | SCARD_PROTOCOL_T1));
    if (protocols & SCARD_PROTOCOL_RAW)
        out |= kProtocolRaw;
    return out;
}

// pcsc-lite reports the card state as flags; Windows as one number.
w::DWORD CardStateFromPcsc(unsigned long state)
{
    if (state & SCARD_SPECIFIC)
        return kStateSpecific;
    if (state & SCARD_NEGOTIABLE)
        return kStateNegotiable;
    if (state & SCARD_POWERED)
        return kStatePowered;
    if (state & SCARD_SWALLOWED)
        return kStateSwallowed;
    if (state & SCARD_PRESENT)
        return kStatePresent;
    if (state & SCARD_ABSENT)
        return kStateAbsent;
    return kStateUnknown;
}

unsigned long ControlCodeToPcsc(w::DWORD code)
{
    // CTL_CODE(FILE_DEVICE_SMARTCARD, n, METHOD_BUFFERED, FILE_ANY_ACCESS)
    if ((code & 0xFFFF0003u) == 0x00310000u)
        return SCARD_CTL_CODE((code >> 2) & 0x3FFFu);
    return code;
}

bool IsAutoAllocate(const w::DWORD* length) { return length && *length == kAutoAllocate; }

// Hands a buffer to the caller the Windows way: size query, auto-allocation
// (freed through SCardFreeMemory) or copy into the caller's buffer.
class Allocations {
public:
    void* Allocate(size_t size)
    {
        void* memory = std::malloc(size ? size : 1);
        if (memory) {
            std::lock_guard<std::mutex> lock(m_mutex);
            m_blocks.insert(memory);
        }
        return memory;
    }
    bool Free(const void* memory)
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        auto it = m_blocks.find(const_cast<void*>(memory));
        if (it == m_blocks.end())
            return false;
        std::free(*it);
        m_blocks.erase(it);
        return true;
    }

private:
    std::mutex m_mutex;
    std::set<void*> m_blocks;
};

class WinSCard final : public IWinSCard {
public:
    w::LONG SCardEstablishContext(w::DWORD scope, const void* reserved1, const void* reserved2,
                               w::SCARDCONTEXT* context) override
    {
        if (!context)
            return kInvalidParameter;
        ::SCARDCONTEXT pcsc = 0;
        const long rv = ::SCardEstablishContext(scope == kScopeSystem ? SCARD_SCOPE_SYSTEM : SCARD_SCOPE_USER,
                                                reserved1, reserved2, &pcsc);
        *context = rv == SCARD_S_SUCCESS ? FromPcsc(pcsc) : 0;
        return Result(rv);
    }

    w::LONG SCardReleaseContext(w::SCARDCONTEXT context) override { return Result(::SCardReleaseContext(ToPcsc(context))); }

    w::LONG SCardListReaders(w::SCARDCONTEXT context, const char* groups, char* readers, w::DWORD* length) override
    {
        if (!length)
            return kInvalidParameter;
        unsigned long pcscLength = IsAutoAllocate(length) ? SCARD_AUTOALLOCATE : *length;
        const long rv = ::SCardListReaders(ToPcsc(context), groups, readers, &pcscLength);
        if (rv == SCARD_S_SUCCESS || rv == SCARD_E_INSUFFICIENT_BUFFER)
            *length = static_cast<w::DWORD>(pcscLength);
        return Result(rv);
    }

    w::LONG SCardGetAttrib(w::SCARDHANDLE card, w::DWORD attributeId, w::BYTE* attribute, w::DWORD* length) override
    {
        if (!length)
            return kInvalidParameter;
        w::LONG rv = kUnsupportedFeature;
        if (IsAutoAllocate(length)) {
            // pcsc-lite's own allocation is not used: it leaves its pointer
            // behind on failures.
            if (!attribute)
                return kInvalidParameter;
            std::vector<unsigned char> buffer(MAX_BUFFER_SIZE_EXTENDED);
            unsigned long pcscLength = buffer.size();
            rv = FeatureResult(::SCardGetAttrib(ToPcsc(card), attributeId, buffer.data(), &pcscLength));
            if (rv == kSuccess)
                return HandOut(std::vector<uint8_t>(buffer.begin(), buffer.begin() + static_cast<std::ptrdiff_t>(
                                                                      std::min<size_t>(pcscLength, buffer.size()))),
                               attribute, length);
        } else {
            unsigned long pcscLength = *length;
            rv = FeatureResult(::SCardGetAttrib(ToPcsc(card), attributeId, attribute, &pcscLength));
            if (rv == kSuccess) {
                *length = static_cast<w::DWORD>(pcscLength);
                return rv;
            }
            if (rv == kInsufficientBuffer && !w::IsStatusAttribute(attributeId)) {
                *length = static_cast<w::DWORD>(pcscLength);
                return rv;
            }
        }
        // Reader drivers (vpcd among them) report what they do not know as
        // unsupported or as a too small buffer; what the status tells is
        // answered from the status.
        if (w::IsStatusAttribute(attributeId))
            return AttributeFromStatus(card, attributeId, attribute, length, rv);
        return rv;
    }

    w::LONG SCardFreeMemory(w::SCARDCONTEXT context, const void* memory) override
    {
        if (m_allocations.Free(memory))
            return kSuccess;
        return Result(::SCardFreeMemory(ToPcsc(context), memory));
    }

    w::LONG SCardBeginTransaction(w::SCARDHANDLE card) override { return Result(::SCardBeginTransaction(ToPcsc(card))); }

    w::LONG SCardEndTransaction(w::SCARDHANDLE card, w::DWORD disposition) override
    {
        return Result(::SCardEndTransaction(ToPcsc(card), disposition));
    }

    w::LONG SCardGetStatusChange(w::SCARDCONTEXT context, w::DWORD timeout, w::SCARD_READERSTATEA* states, w::DWORD count) override
    {
        if (count > 0 && !states)
            return kInvalidParameter;
        std::vector<::SCARD_READERSTATE> pcsc(count);
        for (w::DWORD i = 0; i < count; ++i) {
            pcsc[i].szReader = states[i].szReader;
            pcsc[i].pvUserData = states[i].pvUserData;
            pcsc[i].dwCurrentState = states[i].dwCurrentState;
            pcsc[i].dwEventState = states[i].dwEventState;
            pcsc[i].cbAtr = std::min<w::DWORD>(states[i].cbAtr, MAX_ATR_SIZE);
            std::memcpy(pcsc[i].rgbAtr, states[i].rgbAtr, pcsc[i].cbAtr);
        }
        const unsigned long pcscTimeout = timeout == kInfinite ? INFINITE : timeout;
        const long rv = ::SCardGetStatusChange(ToPcsc(context), pcscTimeout, pcsc.data(), count);
        for (w::DWORD i = 0; i < count; ++i) {
            states[i].dwEventState = static_cast<w::DWORD>(pcsc[i].dwEventState);
            states[i].cbAtr = static_cast<w::DWORD>(std::min<unsigned long>(pcsc[i].cbAtr, MAX_ATR_SIZE));
            std::memcpy(states[i].rgbAtr, pcsc[i].rgbAtr, states[i].cbAtr);
        }
        return Result(rv);
    }

    w::LONG SCardCancel(w::SCARDCONTEXT context) override { return Result(::SCardCancel(ToPcsc(context))); }

    w::LONG SCardConnect(w::SCARDCONTEXT context, const char* reader, w::DWORD shareMode, w::DWORD preferredProtocols,
                      w::SCARDHANDLE* card, w::DWORD* activeProtocol) override
    {
        if (!card || !activeProtocol)
            return kInvalidParameter;
        ::SCARDHANDLE pcscCard = 0;
        unsigned long protocol = 0;
        const long rv = ::SCardConnect(ToPcsc(context), reader, shareMode, ProtocolToPcsc(preferredProtocols),
                                       &pcscCard, &protocol);
        if (rv == SCARD_S_SUCCESS) {
            *card = FromPcsc(pcscCard);
            *activeProtocol = ProtocolFromPcsc(protocol);
        }
        return Result(rv);
    }

    w::LONG SCardReconnect(w::SCARDHANDLE card, w::DWORD shareMode, w::DWORD preferredProtocols, w::DWORD initialization,
                        w::DWORD* activeProtocol) override
    {
        unsigned long protocol = 0;
        const long rv = ::SCardReconnect(ToPcsc(card), shareMode, ProtocolToPcsc(preferredProtocols), initialization,
                                         &protocol);
        if (rv == SCARD_S_SUCCESS && activeProtocol)
            *activeProtocol = ProtocolFromPcsc(protocol);
        return Result(rv);
    }

    w::LONG SCardDisconnect(w::SCARDHANDLE card, w::DWORD disposition) override
    {
        return Result(::SCardDisconnect(ToPcsc(card), disposition));
    }

    w::LONG SCardTransmit(w::SCARDHANDLE card, const w::SCARD_IO_REQUEST* sendPci, const w::BYTE* sendBuffer, w::DWORD sendLength,
                       w::SCARD_IO_REQUEST* receivePci, w::BYTE* receiveBuffer, w::DWORD* receiveLength) override
    {
        if (!sendPci || !receiveLength)
            return kInvalidParameter;
        const ::SCARD_IO_REQUEST pcscSend{ProtocolToPcsc(sendPci->dwProtocol), sizeof(::SCARD_IO_REQUEST)};
        ::SCARD_IO_REQUEST pcscReceive{receivePci ? ProtocolToPcsc(receivePci->dwProtocol) : 0,
                                       sizeof(::SCARD_IO_REQUEST)};
        unsigned long length = *receiveLength;
        const long rv = ::SCardTransmit(ToPcsc(card), &pcscSend, sendBuffer, sendLength,
                                        receivePci ? &pcscReceive : nullptr, receiveBuffer, &length);
        if (rv == SCARD_S_SUCCESS || rv == SCARD_E_INSUFFICIENT_BUFFER)
            *receiveLength = static_cast<w::DWORD>(length);
        if (rv == SCARD_S_SUCCESS && receivePci)
            receivePci->dwProtocol = ProtocolFromPcsc(pcscReceive.dwProtocol);
        return Result(rv);
    }

    w::LONG SCardStatus(w::SCARDHANDLE card, char* readerName, w::DWORD* readerLength, w::DWORD* state, w::DWORD* protocol,
                     w::BYTE* atr, w::DWORD* atrLength) override
    {
        unsigned long nameLength = 0;
        if (readerLength)
            nameLength = IsAutoAllocate(readerLength) ? SCARD_AUTOALLOCATE : *readerLength;
        unsigned long pcscState = 0;
        unsigned long pcscProtocol = 0;
        unsigned char pcscAtr[MAX_ATR_SIZE];
        unsigned long pcscAtrLength = sizeof pcscAtr;
        const long rv = ::SCardStatus(ToPcsc(card), readerName, readerLength ? &nameLength : nullptr, &pcscState,
                                      &pcscProtocol, pcscAtr, &pcscAtrLength);
        if (rv == SCARD_S_SUCCESS || rv == SCARD_E_INSUFFICIENT_BUFFER) {
            if (readerLength)
                *readerLength = static_cast<w::DWORD>(nameLength);
        }
        if (rv != SCARD_S_SUCCESS)
            return Result(rv);
        if (state)
            *state = CardStateFromPcsc(pcscState);
        if (protocol)
            *protocol = ProtocolFromPcsc(pcscProtocol);
        if (atrLength) {
            if (atr && *atrLength < pcscAtrLength) {
                *atrLength = static_cast<w::DWORD>(pcscAtrLength);
                return kInsufficientBuffer;
            }
            if (atr)
                std::memcpy(atr, pcscAtr, pcscAtrLength);
            *atrLength = static_cast<w::DWORD>(pcscAtrLength);
        }
        return kSuccess;
    }

    w::LONG SCardControl(w::SCARDHANDLE card, w::DWORD controlCode, const void* inBuffer, w::DWORD inSize, void* outBuffer,
                      w::DWORD outSize, w::DWORD* bytesReturned) override
    {
        unsigned long returned = 0;
        const long rv = ::SCardControl(ToPcsc(card), ControlCodeToPcsc(controlCode), inBuffer, inSize, outBuffer,
                                       outSize, &returned);
        if (bytesReturned)
            *bytesReturned = static_cast<w::DWORD>(returned);
        return FeatureResult(rv);
    }

private:
    // Attributes that the reader driver does not report but that follow from
    // the handle's status (reader name, protocol, ATR).
    w::LONG AttributeFromStatus(w::SCARDHANDLE card, w::DWORD attributeId, w::BYTE* attribute, w::DWORD* length, w::LONG unsupported)
    {
        char name[MAX_READERNAME + 1] = {};
        unsigned long nameLength = sizeof name;
        unsigned long state = 0;
        unsigned long protocol = 0;
        unsigned char atr[MAX_ATR_SIZE];
        unsigned long atrLength = sizeof atr;
        if (::SCardStatus(ToPcsc(card), name, &nameLength, &state, &protocol, atr, &atrLength) != SCARD_S_SUCCESS)
            return unsupported;
        w::ScardStatusInfo status;
        status.readerName.assign(name, strnlen(name, sizeof name));
        status.protocol = ProtocolFromPcsc(protocol);
        status.atr.assign(atr, atr + atrLength);
        const auto value = w::StatusAttribute(attributeId, status);
        if (!value)
            return unsupported;
        if (IsAutoAllocate(length))
            return HandOut(*value, attribute, length);
        const w::DWORD available = *length;
        *length = static_cast<w::DWORD>(value->size());
        if (!attribute)
            return kSuccess;
        if (available < value->size())
            return kInsufficientBuffer;
        std::memcpy(attribute, value->data(), value->size());
        return kSuccess;
    }

    // Copies `value` into memory the caller frees with SCardFreeMemory.
    w::LONG HandOut(const std::vector<uint8_t>& value, w::BYTE* attribute, w::DWORD* length)
    {
        void* memory = m_allocations.Allocate(value.size());
        if (!memory)
            return kNoMemory;
        if (!value.empty())
            std::memcpy(memory, value.data(), value.size());
        *reinterpret_cast<w::BYTE**>(attribute) = static_cast<w::BYTE*>(memory);
        *length = static_cast<w::DWORD>(value.size());
        return kSuccess;
    }

    Allocations m_allocations;
};

WinSCard g_winSCard;
std::atomic<IWinSCard*> g_installed{nullptr};

} // namespace
} // namespace Windows

IWinSCard& GetSCardInterface()
{
    IWinSCard* installed = Windows::g_installed.load();
    return installed ? *installed : Windows::g_winSCard;
}

void SetSCardInterface(IWinSCard* scard)
{
    Windows::g_installed.store(scard);
}

} // namespace Core
} // namespace Tarnel
