// The simulated Starcos 3.7 card of the card PIN tests: a key and a
// certificate of it made once, the wrong PINs the card was given (from its
// APDU log), and the card pulled and put back as it was saved.
#pragma once

#include "CardProgramFolder.h"
#include "Pkcs11ToolOutput.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace cardpin {

const char kPin[] = "123456";
const char kNewPin[] = "314159";
const char kWrongPin[] = "999999";
const char kLabel[] = "PIN card key";

inline std::string Env(const char* name)
{
    const char* value = std::getenv(name);
    return value != nullptr ? value : "";
}

// ASCII text as the UTF-16 of the key storage provider's properties, with
// its NUL.
inline std::vector<uint8_t> Utf16(const std::string& ascii)
{
    std::vector<uint8_t> bytes;
    for (char c : ascii) {
        bytes.push_back(static_cast<uint8_t>(c));
        bytes.push_back(0);
    }
    bytes.insert(bytes.end(), {0, 0});
    return bytes;
}

inline int Harness(const std::string& line)
{
    const std::string command = "bash -c 'source \"$CARDSIM_LIB\"; " + line + "'";
    return std::system(command.c_str());
}

// The card of reader 1 is pulled and put back as it was saved.
inline int PullAndPutBack()
{
    return Harness("pid=$(cat \"$CARDSIM_WORKDIR/pin-card.pid\" 2>/dev/null); "
                   "CARDSIM_PID_1=${pid:-$CARDSIM_PID_1} card_remove 1 && "
                   "card_insert 1 \"$CARDSIM_SAVE_1\" && echo $CARDSIM_PID_1 >\"$CARDSIM_WORKDIR/pin-card.pid\"");
}

// What a card's APDU log shows after its first `skip` lines: the VERIFY
// commands that carry a PIN (the plain ones inside secure messaging; one
// without data only asks for the tries left), and those of them answered
// 63Cx or 6983 (a wrong PIN the card counted).
struct Verifies {
    size_t lines = 0;
    size_t withPin = 0;
    size_t wrong = 0;
};

inline Verifies ReadVerifies(const std::string& path, size_t skip = 0)
{
    Verifies found;
    std::ifstream log(path);
    std::string line, command;
    while (std::getline(log, line)) {
        if (found.lines++ < skip)
            continue;
        const size_t colon = line.find(": ");
        if (colon == std::string::npos)
            continue;
        const std::string kind = line.substr(0, colon);
        const std::string hex = line.substr(colon + 2);
        if (kind == "C" || kind == "SC") {
            command = hex;
            // A secured command's plain form follows it; its answer counts.
            if (kind == "C" && hex.size() >= 2 && (std::stoul(hex.substr(0, 2), nullptr, 16) & 0x0C) != 0)
                command.clear();
            else if (command.size() > 10 && command.substr(2, 2) == "20")
                ++found.withPin;
        } else if ((kind == "R" || kind == "SR") && command.size() > 10 && command.substr(2, 2) == "20" &&
                   hex.size() >= 4) {
            const std::string sw = hex.substr(hex.size() - 4);
            if (sw.compare(0, 3, "63C") == 0 || sw == "6983")
                ++found.wrong;
            command.clear();
        }
    }
    return found;
}

// The wrong PINs the card of reader 1 was given so far.
inline size_t WrongVerifies() { return ReadVerifies(Env("CARDSIM_LOG_1")).wrong; }

// The card tests' own folders (CardProgramFolder.h), without a display,
// and their settings: the 3.7 card's secure-messaging keys and no PIN pad.
// Empty when the folder could not be made.
inline std::string MakeCardFolder(const char* prefix)
{
    const std::string folder = CardProgramFolder::Make(prefix);
    if (folder.empty())
        return folder;
    unsetenv("DISPLAY");
    unsetenv("WAYLAND_DISPLAY");
    const std::string settings = Env("QEL_PROGRAMDATA") + "/Qel Tarnel";
    std::filesystem::create_directories(settings);
    std::ofstream(settings + "/Tarnel.ini") << "[Core]\nStarcos37StaticMacKey=" << Env("CARDSIM_37_MAC_KEY")
                                            << "\nStarcos37StaticEncKey=" << Env("CARDSIM_37_ENC_KEY")
                                            << "\nTerminalSerialNumber=" << Env("CARDSIM_SN_IFD")
                                            << "\n[Pkcs11]\nProtectAuthPath=0\n";
    return folder;
}

inline std::vector<uint8_t> FileBytes(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// The card's key and its certificate, made once for the program.
class CardPinCardEnvironment : public ::testing::Environment {
public:
    void SetUp() override
    {
        s_folder = MakeCardFolder("qel-cardpin");
        ASSERT_FALSE(s_folder.empty());
        Pkcs11Tool(s_folder, {"--login", "--pin", kPin, "--keypairgen", "--key-type", "rsa:2048", "--label", kLabel,
                              "--id", "5d01", "--usage-sign", "--usage-decrypt"});
        Pkcs11Tool(s_folder, {"--read-object", "--type", "pubkey", "--id", "5d01", "-o", s_folder + "/pub.der"});
        const std::string make = "cd " + s_folder +
                                 " && openssl pkey -pubin -inform DER -in pub.der -out pub.pem && "
                                 "openssl req -new -newkey rsa:2048 -nodes -keyout other.key -subj /CN=other "
                                 "-out other.csr 2>/dev/null && "
                                 "openssl x509 -req -in other.csr -force_pubkey pub.pem -signkey other.key "
                                 "-subj '/CN=PIN card key' -days 5 -outform DER -out card.der 2>/dev/null";
        ASSERT_EQ(std::system(make.c_str()), 0);
    }
    void TearDown() override { CardProgramFolder::Remove(s_folder); }

    static inline std::string s_folder;
};

class CardPinCard : public ::testing::Test {
protected:
    static const std::string& Folder() { return CardPinCardEnvironment::s_folder; }

    void TearDown() override
    {
        // The card as the next case expects it: its PIN, with all its tries.
        if (m_changed)
            Pkcs11Tool(Folder(), {"--login", "--pin", kNewPin, "--change-pin", "--new-pin", kPin});
        else
            Pkcs11Tool(Folder(), {"--login", "--pin", kPin, "--list-objects", "--type", "privkey"});
    }

    bool m_changed = false;
};

} // namespace cardpin
