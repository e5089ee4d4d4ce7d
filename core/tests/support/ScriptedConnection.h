// Connections for the command-layer tests: a connection manager that hands
// out connections on a PC/SC interface the test provides (in these tests the
// simulated readers of testing/support with answer handlers), and hex helpers.
#pragma once

#include <cstring>
#include <deque>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "testsupport/Hex.h"
#include "core/CardConnection.h"
#include "core/CardConnectionManager.h"
#include "core/ConfigCore.h"
#include "platform/IWinSCard.h"
#include "platform/WinError.h"

namespace testsupport {

using Bytes = std::vector<uint8_t>;
using namespace Tarnel::Core;

using TestSupport::Hex;
using TestSupport::ToHex;

class ScriptedConnection : public CardConnection {
public:
    ScriptedConnection(IWinSCard& scard, DWORD protocol) : CardConnection(scard, 1000), protocol_(protocol) {}
    DWORD* ProtocolRef() override { return &protocol_; }
    SCARDCONTEXT Context() const override { return 1; }
    SCARDHANDLE Handle() const override { return 7; }
    DWORD Protocol() const override { return protocol_; }
    const std::string* ReaderName() const override { return &name_; }

private:
    DWORD protocol_;
    std::string name_ = "Scripted Reader 00 00";
};

class ScriptedManager : public CardConnectionManager {
public:
    ScriptedManager(IWinSCard& scard, DWORD protocol) : scard_(scard), protocol_(protocol) {}
    ConnectResult Connect(int, DWORD) override
    {
        ++connects;
        if (error != 0)
            return error;
        return std::unique_ptr<CardConnection>(new ScriptedConnection(scard_, protocol_));
    }
    int connects = 0;
    LONG error = 0;

private:
    IWinSCard& scard_;
    DWORD protocol_;
};

} // namespace testsupport
