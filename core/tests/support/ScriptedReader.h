// An in-process reader for the command-layer tests: an IWinSCard whose
// SCardTransmit and SCardControl answer through handlers, with a log of
// what was sent, and a connection manager that hands out connections on it.
#pragma once

#include <cstring>
#include <deque>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "core/CardConnection.h"
#include "core/CardConnectionManager.h"
#include "core/ConfigCore.h"
#include "core/IWinSCard.h"
#include "platform/WinError.h"

namespace testsupport {

using Bytes = std::vector<uint8_t>;
using namespace Tarnel::Core;

// Skips whatever is not a hex digit, so "00 A4 04 00" and "00A40400" give the same four bytes.
inline Bytes Hex(const std::string& text)
{
    Bytes out;
    std::string digits;
    for (char c : text)
        if (std::isxdigit(static_cast<unsigned char>(c)))
            digits += c;
    // Takes digits in pairs and drops a last unpaired one: "6F0" gives the single byte 6F.
    for (size_t i = 0; i + 1 < digits.size(); i += 2)
        out.push_back(static_cast<uint8_t>(std::stoul(digits.substr(i, 2), nullptr, 16)));
    return out;
}

// Upper case without separators, so expected strings in tests must be written that way.
inline std::string ToHex(const Bytes& bytes)
{
    static const char* digits = "0123456789ABCDEF";
    std::string out;
    for (uint8_t b : bytes) {
        // High half first: 0xA4 becomes 'A' and then '4'.
        out += digits[b >> 4];
        out += digits[b & 15];
    }
    return out;
}

// Keeps no state about contexts, handles or transactions; most calls simply answer 0. Only
// transmit and control have scripted behaviour, and both log the input before deciding on an
// answer, so failed exchanges show up in the logs too.
class ScriptedReader : public IWinSCard {
public:
    // Answers one command; a PC/SC error can be returned through `error`.
    std::function<Bytes(const Bytes& command, LONG& error)> onTransmit;
    // When unset, control codes are answered with SCARD_E_UNSUPPORTED_FEATURE. A non-zero return
    // discards whatever was put in out.
    std::function<LONG(DWORD code, const Bytes& in, Bytes& out)> onControl;
    std::vector<Bytes> sent;
    std::vector<std::pair<DWORD, Bytes>> controls;
    std::deque<Bytes> answers; // used when onTransmit is not set

    LONG SCardEstablishContext(DWORD, const void*, const void*, SCARDCONTEXT* context) override
    {
        *context = 1;
        return 0;
    }
    LONG SCardReleaseContext(SCARDCONTEXT) override { return 0; }
    // Reports success but leaves the buffer and length as the caller set them.
    LONG SCardListReaders(SCARDCONTEXT, const char*, char*, DWORD*) override { return 0; }
    LONG SCardGetAttrib(SCARDHANDLE, DWORD, BYTE*, DWORD*) override { return qelwin::SCARD_E_UNSUPPORTED_FEATURE; }
    LONG SCardFreeMemory(SCARDCONTEXT, const void*) override { return 0; }
    LONG SCardBeginTransaction(SCARDHANDLE) override { return 0; }
    LONG SCardEndTransaction(SCARDHANDLE, DWORD) override { return 0; }
    LONG SCardGetStatusChange(SCARDCONTEXT, DWORD, SCARD_READERSTATEA*, DWORD) override { return 0; }
    LONG SCardCancel(SCARDCONTEXT) override { return 0; }
    // Handle 7 is the same value ScriptedConnection::Handle reports, and protocol 2 is
    // SCARD_PROTOCOL_T1.
    LONG SCardConnect(SCARDCONTEXT, const char*, DWORD, DWORD, SCARDHANDLE* card, DWORD* protocol) override
    {
        *card = 7;
        *protocol = 2;
        return 0;
    }
    LONG SCardReconnect(SCARDHANDLE, DWORD, DWORD, DWORD, DWORD*) override { return 0; }
    LONG SCardDisconnect(SCARDHANDLE, DWORD) override { return 0; }
    LONG SCardStatus(SCARDHANDLE, char*, DWORD*, DWORD*, DWORD*, BYTE*, DWORD*) override { return 0; }

    LONG SCardTransmit(SCARDHANDLE, const SCARD_IO_REQUEST*, const BYTE* send, DWORD sendLength, SCARD_IO_REQUEST*,
                       BYTE* receive, DWORD* receiveLength) override
    {
        // Copied because the log must outlive the caller's buffer.
        Bytes command(send, send + sendLength);
        sent.push_back(command);
        LONG error = 0;
        Bytes answer;
        if (onTransmit) {
            // A handler takes precedence: while it is set, queued answers are not consumed.
            answer = onTransmit(command, error);
        } else if (!answers.empty()) {
            // Copied out before pop_front destroys the element.
            answer = answers.front();
            answers.pop_front();
        } else {
            // With the queue used up the card answers status word 6F00, a card-level error, while
            // the PC/SC call itself still succeeds.
            answer = Hex("6F00");
        }
        // The receive buffer and its length stay untouched on an error.
        if (error != 0)
            return error;
        // The length is the buffer capacity on entry and the answer size on return. A 258-byte
        // answer into a 256-byte buffer is refused rather than cut short.
        if (answer.size() > *receiveLength)
            return qelwin::SCARD_E_INSUFFICIENT_BUFFER;
        std::memcpy(receive, answer.data(), answer.size());
        *receiveLength = static_cast<DWORD>(answer.size());
        return 0;
    }

    LONG SCardControl(SCARDHANDLE, DWORD code, const void* in, DWORD inSize, void* out, DWORD outSize,
                      DWORD* returned) override
    {
        // A null input counts as empty whatever inSize says.
        const Bytes input(static_cast<const uint8_t*>(in), static_cast<const uint8_t*>(in) + (in ? inSize : 0));
        controls.emplace_back(code, input);
        Bytes output;
        const LONG result = onControl ? onControl(code, input, output) : qelwin::SCARD_E_UNSUPPORTED_FEATURE;
        if (result != 0)
            return result;
        if (output.size() > outSize)
            return qelwin::SCARD_E_INSUFFICIENT_BUFFER;
        // An empty answer may come with a null output buffer, which must not be passed to memcpy.
        if (!output.empty())
            std::memcpy(out, output.data(), output.size());
        *returned = static_cast<DWORD>(output.size());
        return 0;
    }
};

// Supplies fixed identity values, so no SCardConnect is needed before commands can be sent through
// the given interface.
class ScriptedConnection : public CardConnection {
public:
    ScriptedConnection(IWinSCard& scard, DWORD protocol) : CardConnection(scard, 1000), protocol_(protocol) {}
    // Points at the connection's own field, so a protocol written through it is what Protocol()
    // reports next.
    DWORD* ProtocolRef() override { return &protocol_; }
    SCARDCONTEXT Context() const override { return 1; }
    SCARDHANDLE Handle() const override { return 7; }
    DWORD Protocol() const override { return protocol_; }
    const std::string* ReaderName() const override { return &name_; }

private:
    DWORD protocol_;
    std::string name_ = "Scripted Reader 00 00";
};

// Ignores the arguments of Connect; the outcome depends only on error.
class ScriptedManager : public CardConnectionManager {
public:
    ScriptedManager(IWinSCard& scard, DWORD protocol) : scard_(scard), protocol_(protocol) {}
    ConnectResult Connect(int, DWORD) override
    {
        // Counts attempts, including those refused through error.
        ++connects;
        if (error != 0)
            return error;
        // Each success makes a new connection owned by the caller. They all get the same
        // interface, so with a ScriptedReader their commands end up in one log.
        return std::unique_ptr<CardConnection>(new ScriptedConnection(scard_, protocol_));
    }
    int connects = 0;
    LONG error = 0;

private:
    // Held by reference, so the interface has to outlive the manager.
    IWinSCard& scard_;
    DWORD protocol_;
};

} // namespace testsupport
