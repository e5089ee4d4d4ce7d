// A small host of the card core for the tests behind a private pcscd. It
// starts like a driver does at load (configuration, then the core log
// target from the ini file) and runs one scenario:
//   list
//   session <reader>               connect, one transaction, SELECT MF, close
//   hold <reader> <ms>             holds a PC/SC transaction for <ms>, with 0
//                                  until stdin ends
//   connect <reader>               opens the handle, waits for a line on stdin,
//                                  then Connect with [Core] ConnectTimeout, prints
//                                  "result <hex> <elapsed ms>", stays alive until
//                                  stdin ends
//   watch                          stdin: "watch <reader>", "unwatch <reader> <id>",
//                                  "stop", "quit"; stdout: "removed <id>", "gone <id>"
#include <chrono>
#include <cstdio>
#include <cstring>
#include <iostream>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "core/CardConnectionManager.h"
#include "core/ConfigBase.h"
#include "core/ConfigCore.h"
#include "core/ConfigGlobal.h"
#include "core/CoreLog.h"
#include "core/CoreStartup.h"
#include "platform/IWinSCard.h"
#include "core/ReaderWatcher.h"
#include "core/SCardUtils.h"
#include "platform/WinError.h"

using namespace Tarnel::Core;
using Clock = std::chrono::steady_clock;

namespace {

// The host's own section, as a driver's configuration reads it.
class TestHostConfig : public ConfigBase {
public:
    void Load(ModuleHandle module) override
    {
        ConfigBase::Load(module);
        m_logLevelCore = ReadInt("Minidriver", "LogLevelCore", 0);
    }
    int LogLevelCore() const { return m_logLevelCore; }

private:
    int m_logLevelCore = 0;
};

// LoadConfig comes first because the log file, version and customer code are read through
// GetConfigGlobal further down.
void AttachHost()
{
    // Its address serves as the module handle for both loads; being static, it stays valid until
    // the process ends.
    static int anchor;
    LoadConfig(&anchor);
    TestHostConfig host;
    host.Load(&anchor);
    CoreLogTarget& target = GetCoreLogTarget();
    target.SetName("Minidriver-core");
    target.SetFile(GetConfigGlobal().GetLogFile());
    // Without a log file the level is forced to 0: an empty LogFile with LogLevelCore 3 still
    // gives 0.
    target.SetLevel(GetConfigGlobal().GetLogFile()[0] ? host.LogLevelCore() : 0);
    CoreLogInfo(target, "Version %s, customer code %d", GetConfigGlobal().GetVersion(),
                GetConfigGlobal().GetCustomerCode());
}

std::mutex g_out;
void Say(const std::string& line)
{
    // Watch callbacks and the command loop share this output, so the lock keeps a line and its
    // newline together. The endl flushes, which lets a caller on a pipe see each line at once.
    std::lock_guard<std::mutex> lock(g_out);
    std::cout << line << std::endl;
}

// Gives eight digits with leading zeros, so success reads 00000000. Callers cast to uint32_t
// first, which drops the sign extension where LONG is wider than 32 bits.
std::string Hex(uint32_t v)
{
    char text[16];
    std::snprintf(text, sizeof text, "%08X", v);
    return text;
}

long Ms(Clock::time_point since)
{
    return static_cast<long>(std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - since).count());
}

// Plain values without a destructor: leaving scope releases nothing, Close does.
struct Card {
    SCARDCONTEXT context = 0;
    SCARDHANDLE handle = 0;
    DWORD protocol = 0;
};

// A failed context skips the connect, and the code of whichever step failed is printed as "error
// connect". Shared mode lets other processes open the same reader.
bool Open(const std::string& reader, Card& card)
{
    IWinSCard& scard = GetSCardInterface();
    LONG rv = scard.SCardEstablishContext(qelwin::SCARD_SCOPE_USER, nullptr, nullptr, &card.context);
    if (rv == 0)
        rv = scard.SCardConnect(card.context, reader.c_str(), qelwin::SCARD_SHARE_SHARED,
                                qelwin::SCARD_PROTOCOL_T0 | qelwin::SCARD_PROTOCOL_T1, &card.handle, &card.protocol);
    if (rv != 0)
        Say("error connect " + Hex(static_cast<uint32_t>(rv)));
    return rv == 0;
}

// The handle goes before the context it was opened in. SCARD_LEAVE_CARD ends the connection
// without resetting the card.
void Close(Card& card)
{
    GetSCardInterface().SCardDisconnect(card.handle, qelwin::SCARD_LEAVE_CARD);
    GetSCardInterface().SCardReleaseContext(card.context);
}

int List()
{
    IWinSCard& scard = GetSCardInterface();
    SCARDCONTEXT context = 0;
    if (scard.SCardEstablishContext(qelwin::SCARD_SCOPE_USER, nullptr, nullptr, &context) != 0)
        return 1;
    char* readers = nullptr;
    // With SCARD_AUTOALLOCATE the call allocates the list itself and writes its address to
    // readers, hence the cast of a char** below. Such a list must go back through SCardFreeMemory.
    DWORD length = qelwin::SCARD_AUTOALLOCATE;
    const LONG rv = scard.SCardListReaders(context, nullptr, reinterpret_cast<char*>(&readers), &length);
    if (rv != 0) {
        Say("error list " + Hex(static_cast<uint32_t>(rv)));
        return 1;
    }
    // The names lie one after another, each ended by a zero, with an empty name last: "A\0B\0\0"
    // prints A and B.
    for (const char* p = readers; p && *p; p += std::strlen(p) + 1)
        Say(std::string("reader ") + p);
    scard.SCardFreeMemory(context, readers);
    scard.SCardReleaseContext(context);
    return 0;
}

int Session(const std::string& reader)
{
    Card card;
    if (!Open(reader, card))
        return 1;
    IWinSCard& scard = GetSCardInterface();
    {
        // The manager works on the handle and context owned by card, so this block destroys it and
        // the connection before Close gives them up.
        CardConnectionManagerExistingConnection manager(card.context, card.handle);
        Say("name " + manager.ReaderName());
        Say("protocol " + std::to_string(manager.ActiveProtocol()));
        const auto start = Clock::now();
        ConnectResult r = manager.Connect(GetConfigCore().GetConnectTimeout(), qelwin::SCARD_PROTOCOL_T0 | qelwin::SCARD_PROTOCOL_T1);
        if (auto* error = std::get_if<LONG>(&r)) {
            Say("result " + Hex(static_cast<uint32_t>(*error)) + " " + std::to_string(Ms(start)));
            return 1;
        }
        auto& connection = std::get<std::unique_ptr<CardConnection>>(r);
        Say("connected " + std::to_string(connection->Protocol()));
        // SELECT of file 3F00; P2 0C asks for no file data, so a normal answer is just the two
        // status bytes.
        const BYTE select[] = {0x00, 0xA4, 0x00, 0x0C, 0x02, 0x3F, 0x00};
        // Room for the longest short answer, 256 data bytes plus 2 status bytes.
        BYTE answer[258];
        DWORD answerLength = sizeof answer;
        // The header must match the protocol of the connection; anything other than T=0 is sent as
        // T=1.
        const auto* pci = connection->Protocol() == qelwin::SCARD_PROTOCOL_T0 ? qelwin::SCARD_PCI_T0() : qelwin::SCARD_PCI_T1();
        const LONG rv = scard.SCardTransmit(connection->Handle(), pci, select, sizeof select, nullptr, answer, &answerLength);
        // The length check protects the unsigned subtraction below: with one byte, answerLength -
        // 2 would wrap. A short answer with rv 0 prints "error transmit 00000000".
        if (rv != 0 || answerLength < 2) {
            Say("error transmit " + Hex(static_cast<uint32_t>(rv)));
            return 1;
        }
        char sw[8];
        std::snprintf(sw, sizeof sw, "%02X%02X", answer[answerLength - 2], answer[answerLength - 1]);
        Say(std::string("sw ") + sw);
    }
    Say("closed");
    Close(card);
    return 0;
}

int Hold(const std::string& reader, int ms)
{
    Card card;
    if (!Open(reader, card))
        return 1;
    IWinSCard& scard = GetSCardInterface();
    const LONG rv = scard.SCardBeginTransaction(card.handle);
    if (rv != 0) {
        Say("error begin " + Hex(static_cast<uint32_t>(rv)));
        return 1;
    }
    // Printed only once the transaction has begun, so a caller can wait for this line before
    // competing for the card.
    Say("held");
    // 0: until the caller closes our input (or writes a line).
    if (ms > 0) {
        std::this_thread::sleep_for(std::chrono::milliseconds(ms));
    } else {
        std::string line;
        std::getline(std::cin, line);
    }
    scard.SCardEndTransaction(card.handle, qelwin::SCARD_LEAVE_CARD);
    Say("released");
    Close(card);
    return 0;
}

int Connect(const std::string& reader)
{
    Card card;
    if (!Open(reader, card))
        return 1;
    {
        CardConnectionManagerExistingConnection manager(card.context, card.handle);
        // pcsc-lite lets nobody connect while another process holds a
        // transaction: the handle is opened first, Connect runs on "go".
        Say("opened");
        std::string line;
        std::getline(std::cin, line);
        // The clock starts after the line from stdin, so the wait for the caller isn't counted.
        const auto start = Clock::now();
        ConnectResult r = manager.Connect(GetConfigCore().GetConnectTimeout(), qelwin::SCARD_PROTOCOL_T0 | qelwin::SCARD_PROTOCOL_T1);
        // A connection in the variant is reported as 0, an error as its own code.
        const LONG rv = std::holds_alternative<LONG>(r) ? std::get<LONG>(r) : 0;
        Say("result " + Hex(static_cast<uint32_t>(rv)) + " " + std::to_string(Ms(start)));
        // Stay alive until the caller closes our input: a transaction that
        // begins late must be ended by us, not by the end of the process.
        std::getline(std::cin, line);
    }
    Close(card);
    ShutdownCore();
    Say("done");
    return 0;
}

int Watch()
{
    ReaderWatcher& watcher = ReaderWatcher::Instance();
    // Number n given to the caller is index n - 1 here. Unwatch leaves the entry in place, so
    // later numbers don't shift.
    static std::vector<uint64_t> ids;
    std::string line;
    while (std::getline(std::cin, line)) {
        if (line.rfind("watch ", 0) == 0) {
            ReaderWatcher::WatchRequest request;
            request.readerName = line.substr(6);
            request.cardRemoved = [](void* arg) { Say("removed " + std::to_string(reinterpret_cast<uintptr_t>(arg))); };
            request.readerGone = [](void* arg) { Say("gone " + std::to_string(reinterpret_cast<uintptr_t>(arg))); };
            // The number travels as the pointer value itself and is never dereferenced. The first
            // watch finds size 0 and passes 1, matching the "watching 1" printed after the push.
            request.argument = reinterpret_cast<void*>(static_cast<uintptr_t>(ids.size() + 1));
            ids.push_back(watcher.Watch(std::move(request)));
            Say("watching " + std::to_string(ids.size()));
        } else if (line.rfind("unwatch ", 0) == 0) {
            // Reader names contain spaces, so the last space marks the number: "unwatch Reader A
            // 00 2" gives the name "Reader A 00" and number 2.
            const size_t space = line.rfind(' ');
            const size_t n = std::stoul(line.substr(space + 1));
            // at() throws for a number not handed out; 0 also lands there, since n - 1 wraps.
            watcher.Unwatch(line.substr(8, space - 8), ids.at(n - 1));
            Say("unwatched " + std::to_string(n));
        } else if (line == "stop") {
            // The loop goes on after the shutdown; only "quit" or the end of stdin leaves it.
            const auto start = Clock::now();
            ShutdownCore();
            Say("stopped " + std::to_string(Ms(start)));
        } else if (line == "quit") {
            break;
        }
    }
    return 0;
}

} // namespace

int main(int argc, char** argv)
{
    AttachHost();
    // A missing mode becomes an empty string, which matches no scenario. That case and a known
    // mode with too few arguments both reach the usage text and exit code 2.
    const std::string mode = argc > 1 ? argv[1] : "";
    if (mode == "list")
        return List();
    if (mode == "session" && argc > 2)
        return Session(argv[2]);
    if (mode == "hold" && argc > 3)
        return Hold(argv[2], std::atoi(argv[3]));
    if (mode == "connect" && argc > 2)
        return Connect(argv[2]);
    if (mode == "watch")
        return Watch();
    std::fprintf(stderr, "usage: core-pcsc-probe list|session|hold|connect|watch ...\n");
    return 2;
}
