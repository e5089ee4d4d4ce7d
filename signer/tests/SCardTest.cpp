// Readers, cards and their providers over PC/SC, and the wait for a card
// to come back, on simulated readers in the test's own process.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <map>

#include "RegistrySandbox.h"
#include "testsupport/RootSettings.h"
#include "cardsim/CardProfile.h"
#include "platform/Registry.h"
#include "platform/CryptoApiScripted.h"
#include "platform/SmartCardDatabase.h"
#include "SavedEnvironment.h"
#include "signer/cryptoapi/TCryptoapi.h"
#include "signer/TLog.h"
#include "signer/certificates/TSCard.h"
#include "testsupport/SimulatedReaders.h"

namespace {

using Bytes = std::vector<uint8_t>;

class SCardTest : public ::testing::Test {
protected:
    void SetUp() override {
        Tarnel::Core::SetSCardInterface(&readers);
        TLog::ReleaseInstance();
        TLog::GetInstance()->SetLevel(0xFF);
    }
    void TearDown() override { Tarnel::Core::SetSCardInterface(nullptr); }

    // A card type of the database; no "Crypto Provider" value when `csp` is null.
    static void Register(const std::string& card, const Bytes& atr, const char* csp) {
        qelwin::HKEY key = nullptr;
        const std::string path = std::string(qelwin::kSmartCardDatabaseKey) + "\\" + card;
        ASSERT_EQ(qelwin::RegCreateKeyExA(qelwin::HKEY_LOCAL_MACHINE, path.c_str(), 0, nullptr, 0,
                                          qelwin::KEY_ALL_ACCESS, nullptr, &key, nullptr),
                  0);
        ASSERT_EQ(qelwin::RegSetValueExA(key, "ATR", 0, qelwin::REG_BINARY, atr.data(),
                                         static_cast<qelwin::DWORD>(atr.size())),
                  0);
        if (csp != nullptr) {
            ASSERT_EQ(qelwin::RegSetValueExA(key, "Crypto Provider", 0, qelwin::REG_SZ,
                                             reinterpret_cast<const qelwin::BYTE*>(csp),
                                             static_cast<qelwin::DWORD>(strlen(csp) + 1)),
                      0);
        }
        qelwin::RegCloseKey(key);
    }

    static Bytes AtrOf(int type) { return CardSim::CardProfile::ForType(type).atr; }

    void InsertCard(size_t reader, int type) {
        CardSim::CardState state;
        state.profile = CardSim::CardProfile::ForType(type);
        state.mf = std::make_unique<CardSim::CardFile>();
        state.mf->kind = CardSim::FileKind::Df;
        readers.Insert(reader, std::move(state));
    }

    static std::vector<std::string> Warnings() {
        std::vector<std::string> records;
        TLog::GetInstance()->GetRecords(2, records);
        return records;
    }

    // The wait's stop event: runs the step of each pass before answering
    // that it is not signalled; counts the passes.
    TSCard::StopEvent Script(std::map<int, std::function<void()>> steps) {
        return [this, steps] {
            ++passes;
            const auto step = steps.find(passes);
            if (step != steps.end())
                step->second();
            return TSCard::StopWait::TimedOut;
        };
    }

    RegistrySandbox sandbox;
    TestSupport::SimulatedReaders readers;
    int passes = 0;
};

TEST_F(SCardTest, NoReaderIsAnEmptyListAndNoTargetForTheWait) {
    TSCard card;
    std::vector<std::string> names;
    EXPECT_TRUE(card.GetReaderList(names));
    EXPECT_TRUE(names.empty());
    const std::vector<std::string> warnings = Warnings();
    ASSERT_FALSE(warnings.empty());
    EXPECT_NE(warnings.back().find("SCardListReaders(): Cannot find a smart card reader."), std::string::npos);

    int status = -1;
    EXPECT_FALSE(card.WaitForReInsert("Reader A", Script({}), status));
    EXPECT_EQ(status, TSCard::kWaitNoReader);
    EXPECT_FALSE(card.WaitForReInsert("", Script({}), status));
    EXPECT_EQ(status, TSCard::kWaitFailed);
}

TEST_F(SCardTest, FailedContextIsLoggedAndKept) {
    readers.establishResult = qelwin::SCARD_E_NO_SERVICE;
    TSCard card;
    std::vector<std::string> names;
    EXPECT_FALSE(card.GetReaderList(names));
    EXPECT_EQ(card.lastError, qelwin::SCARD_E_NO_SERVICE);
    ASSERT_FALSE(Warnings().empty());
    EXPECT_NE(Warnings().back().find("WARN SCardEstablishContext(): failed 0x8010001d, "), std::string::npos);
    int status = -1;
    EXPECT_FALSE(card.WaitForReInsert("Reader A", Script({}), status));
    EXPECT_EQ(status, TSCard::kWaitFailed);
}

TEST_F(SCardTest, StatusGivesAtrCardTypesAndTheirProviders) {
    if (TestSupport::SkipsWithoutRootSettings()) // the case plants card types
        return;
    const Bytes atr = AtrOf(1);
    Register("Qel card", atr, "Qel Kelvra v1.0");
    Register("Isabel SAMOS", atr, nullptr);
    Register("Plain card", atr, nullptr);
    Register("Other card", AtrOf(2), "Other CSP");
    readers.AddReader("Reader A");
    readers.AddReader("Reader B");
    InsertCard(1, 1);

    TSCard card;
    std::vector<TSCardReader> list;
    ASSERT_TRUE(card.GetReaders(list));
    ASSERT_EQ(list.size(), 2u);
    EXPECT_EQ(list[0].name, "Reader A");
    EXPECT_EQ(list[1].name, "Reader B");
    bool anyPresent = false;
    ASSERT_TRUE(card.UpdateStatus(list, anyPresent, 0));
    EXPECT_TRUE(anyPresent);
    EXPECT_EQ(list[0].cardPresent, 0u);
    EXPECT_TRUE(list[0].atr.empty());
    EXPECT_NE(list[1].cardPresent, 0u);
    Bytes padded = atr;
    padded.resize(36, 0);
    EXPECT_EQ(list[1].atr, padded);
    const std::map<std::string, std::string> expected = {
        {"Isabel SAMOS", "Isabel SC Cryptographic Provider 1"},
        {"Plain card", ""},
        {"Qel card", "Qel Kelvra CSP v1.0"},
    };
    EXPECT_EQ(list[1].cards, expected);

    std::vector<TSCardReader> withCsp;
    card.GetReadersWithCSP("qel kelvra csp V1.0", withCsp);
    ASSERT_EQ(withCsp.size(), 1u);
    EXPECT_EQ(withCsp[0].name, "Reader B");
    withCsp.clear();
    card.GetReadersWithCSP("Other CSP", withCsp);
    EXPECT_TRUE(withCsp.empty());

    std::vector<TSCardReader> none;
    EXPECT_FALSE(card.UpdateStatus(none, anyPresent, 0));
}

TEST_F(SCardTest, WaitOutcomes) {
    readers.AddReader("Reader A");
    readers.AddReader("Reader B");
    readers.AddReader("Reader C");
    InsertCard(0, 1);
    const auto remove = [this](size_t reader) { return [this, reader] { readers.Remove(reader); }; };
    const auto insert = [this](size_t reader, int type) { return [this, reader, type] { InsertCard(reader, type); }; };
    struct Case {
        const char* name;
        std::string reader;
        std::map<int, std::function<void()>> steps;
        int status;
        bool result;
        int endsAtPass; // 0: at the start
    };
    const Case cases[] = {
        {"other letter case", "reader a", {}, TSCard::kWaitNoReader, false, 0},
        {"empty reader", "Reader B", {}, TSCard::kWaitNoCard, true, 0},
        {"back into the same reader", "Reader A", {{2, remove(0)}, {4, insert(0, 1)}}, TSCard::kWaitCardBack, true, 4},
        {"into the second reader", "Reader A", {{2, remove(0)}, {4, insert(1, 1)}}, TSCard::kWaitCardBack, true, 4},
        {"a card of another ATR", "Reader A", {{2, remove(0)}, {3, insert(1, 2)}, {5, insert(2, 1)}},
         TSCard::kWaitCardBack, true, 5},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        readers.Remove(1);
        readers.Remove(2);
        InsertCard(0, 1);
        passes = 0;
        TSCard card;
        int status = -1;
        EXPECT_EQ(card.WaitForReInsert(c.reader, Script(c.steps), status), c.result);
        EXPECT_EQ(status, c.status);
        EXPECT_EQ(passes, c.endsAtPass);
    }
}

TEST_F(SCardTest, CardOfTheSameAtrInAnotherReaderCountsOnlyOnceReinserted) {
    readers.AddReader("Reader A");
    readers.AddReader("Reader B");
    InsertCard(0, 1);
    InsertCard(1, 1);
    TSCard card;
    int status = -1;
    EXPECT_TRUE(card.WaitForReInsert(
        "Reader A", Script({{2, [this] { readers.Remove(0); }}, {5, [this] { readers.Remove(1); }},
                            {7, [this] { InsertCard(1, 1); }}}),
        status));
    EXPECT_EQ(status, TSCard::kWaitCardBack);
    EXPECT_EQ(passes, 7);
}

TEST_F(SCardTest, ReaderPluggedInDuringTheWaitIsWatched) {
    readers.AddReader("Reader A");
    InsertCard(0, 1);
    size_t added = 0;
    TSCard card;
    int status = -1;
    EXPECT_TRUE(card.WaitForReInsert("Reader A",
                                     Script({{2, [this] { readers.Remove(0); }},
                                             {3, [this, &added] { added = readers.AddReader("Reader New"); }},
                                             {6, [this, &added] { InsertCard(added, 1); }}}),
                                     status));
    EXPECT_EQ(status, TSCard::kWaitCardBack);
    EXPECT_EQ(passes, 6);
}

TEST_F(SCardTest, StopEventEndsTheWait) {
    readers.AddReader("Reader A");
    InsertCard(0, 1);
    TSCard card;
    int status = -1;
    int calls = 0;
    EXPECT_TRUE(card.WaitForReInsert(
        "Reader A", [&calls] { return ++calls == 3 ? TSCard::StopWait::Signalled : TSCard::StopWait::TimedOut; },
        status));
    EXPECT_EQ(status, TSCard::kWaitStopped);

    calls = 0;
    EXPECT_TRUE(card.WaitForReInsert("Reader A", [&calls] {
        ++calls;
        return TSCard::StopWait::Failed;
    }, status));
    EXPECT_EQ(status, TSCard::kWaitFailed);
    EXPECT_EQ(calls, 20);
    // Every context the waits opened was released.
    EXPECT_EQ(readers.Count("Establish"), readers.Count("Release"));
}

} // namespace

namespace {

// The card CSP opens a container of one reader only in `reader`.
class OneReaderCsp : public qelwin::ScriptedCsp {
public:
    bool Acquire(const std::string& container, qelwin::DWORD) override {
        asked.push_back(container);
        return container.compare(0, 4, "\\\\.\\") != 0 || container.compare(4, reader.size() + 1, reader + "\\") == 0;
    }
    qelwin::DWORD Version() const override { return 0x200; }
    std::string reader;
    std::vector<std::string> asked;
};

} // namespace

TEST_F(SCardTest, CardKeysGetTheReaderThatHoldsTheirCard) {
    if (TestSupport::SkipsWithoutRootSettings()) // the case plants card types
        return;
    SavedEnvironment environment{{"XDG_DATA_HOME"}};
    setenv("XDG_DATA_HOME", (sandbox.Dir() / "data").c_str(), 1);
    std::filesystem::create_directories(sandbox.Dir() / "data/qel-keys");
    ASSERT_TRUE(TestSupport::OpenSsl(sandbox.Dir(), {"req", "-x509", "-newkey", "rsa:2048", "-nodes", "-keyout",
                                                     "data/qel-keys/alpha", "-out", "data/qel-keys/alpha.cer",
                                                     "-subj", "/CN=alpha", "-days", "30", "-outform", "DER"}));
    OneReaderCsp csp;
    csp.reader = "Reader B";
    qelwin::InstallScriptedCsp("TarnelCSP", 1, &csp);
    Register("Tarnel card", AtrOf(1), "TarnelCSP");
    readers.AddReader("Reader A");
    readers.AddReader("Reader B");
    const auto load = [] {
        TCryptoapi api;
        std::vector<TCertInfo> certificates;
        std::vector<TCertInfo> keys;
        EXPECT_EQ(api.LoadCardCertificates("TarnelCSP", 1, certificates, keys), 0);
        EXPECT_EQ(certificates.size(), 1u);
        EXPECT_TRUE(keys.empty());
        return certificates.empty() ? TCertInfo() : certificates.front();
    };
    // No card of the provider in any reader: no reader for the key.
    TCertInfo record = load();
    EXPECT_EQ(record.readerName, "");
    EXPECT_EQ(record.cardName, "");
    // One reader with such a card: its card and reader.
    InsertCard(0, 1);
    record = load();
    EXPECT_EQ(record.readerName, "Reader A");
    EXPECT_EQ(record.cardName, "Tarnel card");
    // Two: the reader in which the container opens.
    InsertCard(1, 1);
    csp.asked.clear();
    record = load();
    EXPECT_EQ(record.readerName, "Reader B");
    EXPECT_EQ(record.cardName, "Tarnel card");
    EXPECT_NE(std::find(csp.asked.begin(), csp.asked.end(), "\\\\.\\Reader A\\alpha"), csp.asked.end());
    qelwin::InstallScriptedCsp(nullptr, 0, nullptr);
}
