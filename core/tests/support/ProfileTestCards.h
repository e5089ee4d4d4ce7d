// Simulated cards of the four profiles for the card-profile tests: images
// personalised once per process and cloned for each test, and a reader-card
// pair over them in this process. Under ctest, where every test is a process
// of its own, the personalised images are also kept in the folder named by
// QEL_TEST_IMAGE_CACHE (emptied when the card simulator is rebuilt), so that
// the key pairs of an image are made once a build rather than once a test.
#pragma once

#include <unistd.h>

#include <cctype>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <string>

#include <nlohmann/json.hpp>

#include "cardsim/CardImage.h"
#include "cardsim/ImageGenerator.h"
#include "core/CoreLog.h"
#include "core/ReaderCardPair.h"
#include "core/SecureMessagingKeys.h"
#include "core/StarcosCard.h"
#include "testsupport/SimulatedReaders.h"
#include "TestConfig.h"

namespace profiletest {

using namespace Tarnel::Core;

// Test values only, the same as the simulated card's harness uses.
inline const CardSim::Bytes& MacKey(int type)
{
    static const CardSim::Bytes esign = CardSim::FromHex("2B7E151628AED2A6ABF7158809CF4F3C");
    static const CardSim::Bytes s37 = CardSim::FromHex("603DEB1015CA71BE2B73AEF0857D7781");
    return type == 4 ? s37 : esign;
}
inline const CardSim::Bytes& EncKey(int type)
{
    static const CardSim::Bytes esign = CardSim::FromHex("000102030405060708090A0B0C0D0E0F");
    static const CardSim::Bytes s37 = CardSim::FromHex("1F352C073B6108D72D9810A30914DFF4");
    return type == 4 ? s37 : esign;
}
inline const CardSim::Bytes& TerminalSerial()
{
    static const CardSim::Bytes serial = CardSim::FromHex("5445535449464430");
    return serial;
}

// The core set up for in-process cards: configuration, keys, card factory
// and the PC/SC interface. Once per process.
inline TestSupport::SimulatedReaders& Readers()
{
    static TestSupport::SimulatedReaders* readers = [] {
        testsupport::LoadCoreConfig("ConnectTimeout=5000\nSpeEnable=1\nMinPinLength=4");
        SecureMessagingKeys& keys = GetSecureMessagingKeys();
        keys.SetEsign35Keys(MacKey(3), EncKey(3));
        keys.SetStarcos37Keys(MacKey(4), EncKey(4));
        keys.SetTerminalSerialNumber(TerminalSerial());
        StarcosCard::InstallCardFactory();
        if (const char* log = std::getenv("QEL_TEST_CORE_LOG")) {
            GetCoreLogTarget().SetFile(log);
            GetCoreLogTarget().SetLevel(4);
        }
        auto* made = new TestSupport::SimulatedReaders();
        SetSCardInterface(made);
        return made;
    }();
    return *readers;
}

// The image of one kind from the run's folder, or made and put there (under
// a name of its own first, so that a process never reads a half-written one).
template <typename Make>
nlohmann::json SharedImage(int type, const std::string& state, const std::string& cardNumber, Make make)
{
    const char* folder = std::getenv("QEL_TEST_IMAGE_CACHE");
    if (folder == nullptr || *folder == '\0')
        return make();
    std::string name = std::to_string(type) + "-" + state + "-" + cardNumber;
    for (char& c : name) {
        if (!std::isalnum(static_cast<unsigned char>(c)) && c != '-')
            c = '_';
    }
    const std::filesystem::path path = std::filesystem::path(folder) / (name + ".json");
    {
        std::ifstream in(path);
        nlohmann::json kept = nlohmann::json::parse(in, nullptr, false);
        if (in && !kept.is_discarded())
            return kept;
    }
    nlohmann::json made = make();
    std::error_code ignored;
    std::filesystem::create_directories(folder, ignored);
    const std::filesystem::path part = path.string() + "." + std::to_string(getpid());
    std::ofstream(part) << made.dump();
    std::filesystem::rename(part, path, ignored);
    if (ignored)
        std::filesystem::remove(part, ignored);
    return made;
}

inline CardSim::CardState Image(int type, const std::string& state = "in-use",
                                const std::string& cardNumber = "12345678901234567890123456789012")
{
    static std::map<std::string, nlohmann::json> cache;
    const std::string key = std::to_string(type) + "/" + state + "/" + cardNumber;
    auto found = cache.find(key);
    if (found == cache.end()) {
        CardSim::ImageOptions options;
        options.type = type;
        options.state = state;
        options.cardNumber = cardNumber;
        if (type >= 3) {
            options.smMacKey = MacKey(type);
            options.smEncKey = EncKey(type);
            options.snIfd = TerminalSerial();
        }
        found = cache.emplace(key, SharedImage(type, state, cardNumber, [&options] {
            return CardSim::CardImage::ToJson(CardSim::GenerateImage(options));
        })).first;
    }
    return CardSim::CardImage::FromJson(found->second);
}

// A reader with the card in it and a pair over both.
struct TestPair {
    size_t reader = 0;
    std::unique_ptr<ReaderCardPair> pair;
    CardSim::Card* card = nullptr;

    StarcosCard* Profile() const { return static_cast<StarcosCard*>(pair->GetCard()); }
    size_t LogSize() const { return card->Log().Entries().size(); }
    // Whether a command (or an unwrapped secured one) starting with the hex
    // prefix went to the card after log entry `from`.
    bool Sent(const std::string& prefix, size_t from = 0) const
    {
        const auto& entries = card->Log().Entries();
        for (size_t i = from; i < entries.size(); ++i) {
            if ((entries[i].kind == "C" || entries[i].kind == "SC") && entries[i].text.rfind(prefix, 0) == 0)
                return true;
        }
        return false;
    }
    bool SentSecured(const std::string& prefix, size_t from = 0) const
    {
        const auto& entries = card->Log().Entries();
        for (size_t i = from; i < entries.size(); ++i) {
            if (entries[i].kind == "SC" && entries[i].text.rfind(prefix, 0) == 0)
                return true;
        }
        return false;
    }
};

inline TestPair MakePair(int type, CardSim::CardState state, const std::string& readerName = "")
{
    static int counter = 0;
    TestSupport::SimulatedReaders& readers = Readers();
    TestPair made;
    const std::string name =
        readerName.empty() ? "Simulated Reader " + std::to_string(++counter) + " 00 00" : readerName;
    made.reader = readers.AddReader(name);
    made.card = readers.Insert(made.reader, std::move(state));
    made.pair = std::make_unique<ReaderCardPair>();
    made.pair->CreateReader(made.pair->DetectReaderType(name.c_str()), name.c_str());
    made.pair->CreateCard(static_cast<uint32_t>(type));
    return made;
}

inline CardSim::CardFile* FileAt(CardSim::Card* card, std::initializer_list<uint16_t> path)
{
    CardSim::CardFile* file = card->State().mf.get();
    for (uint16_t id : path) {
        if (file == nullptr)
            return nullptr;
        file = file->Child(id);
    }
    return file;
}

} // namespace profiletest
