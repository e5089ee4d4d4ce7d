// cardsim-pcsc: a small pcsc-lite client for tests.
//   list                               readers, "<name>\t<card|empty>"
//   wait <reader part> present|absent <ms>
//   shell <reader part> [T0|T1|any]    stdin: hex APDU, "reset", "atr", "protocol", "quit";
//                                      stdout: one answer line per input line
//   watch <reader part> <events> <ms>  prints "inserted"/"removed" as the reader's state changes
#include <winscard.h>

#include "platform/HexDigit.h"

#include <chrono>
#include <cstdio>
#include <cstring>
#include <iostream>
#include <string>
#include <thread>
#include <vector>

namespace {

std::string Hex(const unsigned char* data, size_t size)
{
    static const char digits[] = "0123456789ABCDEF";
    std::string out;
    for (size_t i = 0; i < size; ++i) {
        out.push_back(digits[data[i] >> 4]);
        out.push_back(digits[data[i] & 15]);
    }
    return out;
}

bool Unhex(const std::string& text, std::vector<unsigned char>& out)
{
    out.clear();
    int high = -1;
    for (char c : text) {
        if (c == ' ' || c == '\r' || c == '\t')
            continue;
        int v = qelwin::HexDigitValue(c);
        if (v < 0)
            return false;
        if (high < 0) {
            high = v;
        } else {
            out.push_back(static_cast<unsigned char>(high << 4 | v));
            high = -1;
        }
    }
    return high < 0;
}

std::vector<std::string> Readers(SCARDCONTEXT context)
{
    DWORD size = 0;
    std::vector<std::string> names;
    if (SCardListReaders(context, nullptr, nullptr, &size) != SCARD_S_SUCCESS)
        return names;
    std::vector<char> buffer(size);
    if (SCardListReaders(context, nullptr, buffer.data(), &size) != SCARD_S_SUCCESS)
        return names;
    for (const char* p = buffer.data(); *p; p += std::strlen(p) + 1)
        names.emplace_back(p);
    return names;
}

std::string FindReader(SCARDCONTEXT context, const std::string& part)
{
    for (const auto& name : Readers(context))
        if (name.find(part) != std::string::npos)
            return name;
    return "";
}

bool CardPresent(SCARDCONTEXT context, const std::string& reader)
{
    SCARD_READERSTATE state{};
    state.szReader = reader.c_str();
    state.dwCurrentState = SCARD_STATE_UNAWARE;
    if (SCardGetStatusChange(context, 0, &state, 1) != SCARD_S_SUCCESS)
        return false;
    return (state.dwEventState & SCARD_STATE_PRESENT) && !(state.dwEventState & SCARD_STATE_MUTE);
}

long ElapsedMs(std::chrono::steady_clock::time_point start)
{
    return static_cast<long>(std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start).count());
}

int Shell(SCARDCONTEXT context, const std::string& part, const std::string& proto)
{
    std::string reader = FindReader(context, part);
    DWORD preferred = proto == "T0" ? SCARD_PROTOCOL_T0 : proto == "T1" ? SCARD_PROTOCOL_T1 : (SCARD_PROTOCOL_T0 | SCARD_PROTOCOL_T1);
    SCARDHANDLE card = 0;
    DWORD active = 0;
    LONG rv = SCardConnect(context, reader.c_str(), SCARD_SHARE_EXCLUSIVE, preferred, &card, &active);
    if (rv != SCARD_S_SUCCESS) {
        std::cerr << "cardsim-pcsc: SCardConnect(" << reader << "): " << pcsc_stringify_error(rv) << "\n";
        return 1;
    }
    std::string line;
    while (std::getline(std::cin, line)) {
        if (line.empty())
            continue;
        if (line == "quit")
            break;
        if (line == "reset") {
            rv = SCardReconnect(card, SCARD_SHARE_EXCLUSIVE, preferred, SCARD_RESET_CARD, &active);
            std::cout << (rv == SCARD_S_SUCCESS ? "OK" : pcsc_stringify_error(rv)) << std::endl;
            continue;
        }
        if (line == "protocol") {
            std::cout << (active == SCARD_PROTOCOL_T0 ? "T0" : "T1") << std::endl;
            continue;
        }
        if (line == "atr") {
            unsigned char atr[MAX_ATR_SIZE];
            DWORD atrSize = sizeof atr, state = 0, protocol = 0, nameSize = 0;
            rv = SCardStatus(card, nullptr, &nameSize, &state, &protocol, atr, &atrSize);
            std::cout << (rv == SCARD_S_SUCCESS ? Hex(atr, atrSize) : pcsc_stringify_error(rv)) << std::endl;
            continue;
        }
        std::vector<unsigned char> command;
        if (!Unhex(line, command) || command.size() < 4) {
            std::cout << "ERROR bad APDU" << std::endl;
            continue;
        }
        unsigned char answer[65538];
        DWORD answerSize = sizeof answer;
        const SCARD_IO_REQUEST* pci = active == SCARD_PROTOCOL_T0 ? SCARD_PCI_T0 : SCARD_PCI_T1;
        rv = SCardTransmit(card, pci, command.data(), static_cast<DWORD>(command.size()), nullptr, answer, &answerSize);
        if (rv != SCARD_S_SUCCESS)
            std::cout << "ERROR " << pcsc_stringify_error(rv) << std::endl;
        else if (answerSize < 2)
            std::cout << "ERROR no status word" << std::endl;
        else
            std::cout << Hex(answer, answerSize) << std::endl;
    }
    SCardDisconnect(card, SCARD_RESET_CARD);
    return 0;
}

int Watch(SCARDCONTEXT context, const std::string& part, long events, long timeoutMs)
{
    std::string reader = FindReader(context, part);
    if (reader.empty()) {
        std::cerr << "cardsim-pcsc: no reader like " << part << "\n";
        return 1;
    }
    SCARD_READERSTATE state{};
    state.szReader = reader.c_str();
    state.dwCurrentState = SCARD_STATE_UNAWARE;
    SCardGetStatusChange(context, 0, &state, 1);
    bool present = state.dwEventState & SCARD_STATE_PRESENT;
    std::cout << (present ? "present" : "empty") << std::endl;
    auto start = std::chrono::steady_clock::now();
    long seen = 0;
    while (seen < events && ElapsedMs(start) < timeoutMs) {
        state.dwCurrentState = state.dwEventState & ~SCARD_STATE_CHANGED;
        LONG rv = SCardGetStatusChange(context, 200, &state, 1);
        if (rv == SCARD_E_TIMEOUT)
            continue;
        if (rv != SCARD_S_SUCCESS)
            return 1;
        bool now = state.dwEventState & SCARD_STATE_PRESENT;
        if (now != present) {
            present = now;
            ++seen;
            std::cout << (present ? "inserted " + Hex(state.rgbAtr, state.cbAtr) : std::string("removed")) << std::endl;
        }
    }
    return seen >= events ? 0 : 1;
}

} // namespace

int main(int argc, char** argv)
{
    if (argc < 2) {
        std::cerr << "usage: cardsim-pcsc list | wait <reader> present|absent <ms> | shell <reader> [T0|T1|any] | watch <reader> <events> <ms>\n";
        return 2;
    }
    SCARDCONTEXT context = 0;
    // pcscd may still be starting: try for a while.
    LONG rv = SCARD_E_NO_SERVICE;
    auto start = std::chrono::steady_clock::now();
    while ((rv = SCardEstablishContext(SCARD_SCOPE_SYSTEM, nullptr, nullptr, &context)) != SCARD_S_SUCCESS && ElapsedMs(start) < 10000)
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    if (rv != SCARD_S_SUCCESS) {
        std::cerr << "cardsim-pcsc: no PC/SC service: " << pcsc_stringify_error(rv) << "\n";
        return 1;
    }
    std::string command = argv[1];
    int result = 2;
    if (command == "list") {
        for (const auto& name : Readers(context))
            std::cout << name << "\t" << (CardPresent(context, name) ? "card" : "empty") << "\n";
        result = 0;
    } else if (command == "wait" && argc == 5) {
        bool wantPresent = std::string(argv[3]) == "present";
        long timeout = std::stol(argv[4]);
        auto start = std::chrono::steady_clock::now();
        result = 1;
        while (ElapsedMs(start) < timeout) {
            std::string reader = FindReader(context, argv[2]);
            if (!reader.empty() && CardPresent(context, reader) == wantPresent) {
                result = 0;
                break;
            }
            SCARD_READERSTATE pnp{};
            pnp.szReader = "\\\\?PnP?\\Notification";
            SCardGetStatusChange(context, 100, &pnp, 1);
        }
    } else if (command == "shell" && (argc == 3 || argc == 4)) {
        result = Shell(context, argv[2], argc == 4 ? argv[3] : "any");
    } else if (command == "watch" && argc == 5) {
        result = Watch(context, argv[2], std::stol(argv[3]), std::stol(argv[4]));
    }
    SCardReleaseContext(context);
    return result;
}
