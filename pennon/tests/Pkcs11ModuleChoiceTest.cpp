// The PKCS#11 module choice of OvkInitializePkcs11 over in-process simulated
// readers: the known card types by ATR and mask, mute cards, the order of
// the two modules, and module settings that are not absolute paths to files.
#include "PennonSettings.h"
#include "Pkcs11Initializer.h"

#include <pennon/QelPennon.h>

#include <core/AtrPattern.h>
#include <core/CardType.h>
#include <platform/IWinSCard.h>

#include <testsupport/OpenSslCli.h>
#include <testsupport/RootSettings.h>
#include <testsupport/SimulatedReaders.h>

#include <cardsim/CardProfile.h>

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <cstdlib>

using namespace QelPennon;
using namespace TestSupport;

namespace {

using Atr = std::vector<uint8_t>;

Atr FromHex(const std::string& hex)
{
    Atr bytes;
    for (size_t i = 0; i + 1 < hex.size(); i += 2)
        bytes.push_back(static_cast<uint8_t>(std::stoi(hex.substr(i, 2), nullptr, 16)));
    return bytes;
}

uint32_t TypeOf(const Atr& atr)
{
    const KnownCardType* known = MatchKnownCard(atr.data(), atr.size());
    return known != nullptr ? known->cardType : 0;
}

TEST(KnownCardTypes, RowsMasksAndTheCardCoresBytes)
{
    const struct {
        const char* atr;
        uint32_t type;
    } kCases[] = {
        {"3BBB1800C01031FE4580670412B00303000081053C", 1},
        {"3B9F9681B1FE451F070064051EB20031B0739621DB0590005C", 2},
        {"3BD996FF8131FE458031B8738601E0810522", 3},
        {"3BDD96FF8131FE4580595F5374645F496E697481059B", 3},
        {"3BD896FF8131FE4580545351454C810500", 3},           // the card core's bytes
        {"3BD896FF8131FE4580545351454C8105FF", 3},           // the masked last byte
        {"3BD896FF8131FE4580545351454C8106FF", 0},           // a byte the mask keeps
        {"3BD896FF8131FE4580545351656C810500", 0},           // the older list's bytes
        {"3BDA96FF8131FE45805631B85351454C810568", 4},       // the eSign card as the card core has it
        {"3BDA96FF8131FE45805631B85351656C81057B", 0},       // the older list's bytes
        {"3B7F96000080318065B0842327E5120FFE829000", 5},
        {"3B7FAA000080318065B0FFFFFFFF120FFE829000", 5},     // masked-out bytes differ
        {"3BFF0000008131FF4380318065B0AABBCCDD120FFE829000EE", 6},
        {"3B8D80018091E0319865B0850373D44140A1", 7},
        {"3BD396FF81B1FE451F078081052D", 8},                 // Starcos 3.7
        {"3BDA96FF81B1FE451F07805851454C2056322E30FA", 8},   // Starcos 3.7, second form
        {"3BD396FF81B1FE451F078081052E", 0},
    };
    for (const auto& c : kCases)
        EXPECT_EQ(TypeOf(FromHex(c.atr)), c.type) << c.atr;
    // Every card the card core knows is known here by the card core's own
    // bytes.
    size_t count = 0;
    const Tarnel::Core::AtrPattern* patterns = Tarnel::Core::AtrPatterns(&count);
    for (size_t i = 0; i < count; ++i)
        EXPECT_NE(TypeOf(Atr(patterns[i].atr, patterns[i].atr + patterns[i].length)), 0u) << patterns[i].name;
    // The simulated cards carry the card core's ATRs.
    EXPECT_EQ(TypeOf(CardSim::CardProfile::ForType(1).atr), 1u);
    EXPECT_EQ(TypeOf(CardSim::CardProfile::ForType(2).atr), 3u);
    EXPECT_EQ(TypeOf(CardSim::CardProfile::ForType(3).atr), 4u);
    EXPECT_EQ(TypeOf(CardSim::CardProfile::ForType(4).atr), 8u);
}

class Pkcs11ModuleChoiceTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        if (TestSupport::SkipsWithoutRootSettings()) // the cases plant the modules' settings
            return;
        setenv("QEL_PROGRAMDATA", (dir / "pd").c_str(), 1);
        Tarnel::Core::SetSCardInterface(&readers);
        WriteText(dir / "tarnel.so", "");
        WriteText(dir / "idprime.so", "");
        SetPennonSetting("TarnelPkcs11Module", dir / "tarnel.so");
        SetPennonSetting("IDPrimePkcs11Module", dir / "idprime.so");
    }
    void TearDown() override { Tarnel::Core::SetSCardInterface(nullptr); }

    // A reader with a simulated card that reports `atr` (empty: its own).
    size_t AddCard(const std::string& name, const Atr& atr = Atr(), bool mute = false)
    {
        const size_t reader = readers.AddReader(name);
        CardSim::CardState state;
        state.profile = CardSim::CardProfile::ForType(2);
        state.mf = std::make_unique<CardSim::CardFile>();
        state.mf->kind = CardSim::FileKind::Df;
        readers.Insert(reader, std::move(state));
        readers.Reader(reader).atr = atr;
        readers.Reader(reader).mute = mute;
        return reader;
    }

    std::wstring Wide(const std::string& path) { return std::wstring(path.begin(), path.end()); }

    TempDir dir;
    SimulatedReaders readers;
};

const char kIdPrimeAtr[] = "3B8D80018091E0319865B0850373D44140A1";

TEST_F(Pkcs11ModuleChoiceTest, ReadersAreRecordedWithTheirCards)
{
    // (Readers list by name.)
    AddCard("A Starcos Reader 00 00");
    readers.AddReader("B Empty Reader 00 00");
    AddCard("C Mute Reader 00 00", Atr(), true);
    AddCard("D IDPrime Reader 00 00", FromHex(kIdPrimeAtr));
    // A mute card whose reader still reports a known ATR.
    AddCard("E Mute Reader 00 00", FromHex(kIdPrimeAtr), true);
    const std::vector<ReaderCardInfo> found = DetectReaderCards();
    ASSERT_EQ(found.size(), 5u);
    const struct {
        bool present;
        uint32_t type;
        uint32_t moduleKind;
    } kExpected[] = {{true, 3, 2}, {false, 0, 0}, {true, 0, 0}, {true, 7, 1}, {true, 0, 0}};
    for (size_t i = 0; i < found.size(); ++i) {
        EXPECT_EQ(found[i].cardPresent, kExpected[i].present) << found[i].readerName;
        EXPECT_EQ(found[i].cardType, kExpected[i].type) << found[i].readerName;
        EXPECT_EQ(found[i].moduleKind, kExpected[i].moduleKind) << found[i].readerName;
    }
    EXPECT_EQ(found[0].atr, CardSim::CardProfile::ForType(2).atr);
    EXPECT_EQ(found[4].atr, FromHex(kIdPrimeAtr)) << "kept without a match";
}

TEST_F(Pkcs11ModuleChoiceTest, TheAuthoritysModuleWinsWhateverTheReaderOrder)
{
    // The IDPrime card's reader lists first.
    AddCard("A IDPrime Reader 00 00", FromHex(kIdPrimeAtr));
    EXPECT_EQ(ChooseModulePath(DetectReaderCards()), Wide(dir / "idprime.so"));
    AddCard("B Starcos Reader 00 00");
    EXPECT_EQ(ChooseModulePath(DetectReaderCards()), Wide(dir / "tarnel.so"));
}

TEST_F(Pkcs11ModuleChoiceTest, NoUsableCardOrModuleIsNotFound)
{
    EXPECT_TRUE(ChooseModulePath(DetectReaderCards()).empty()) << "no reader";
    AddCard("Mute Reader 00 00", Atr(), true);
    EXPECT_TRUE(ChooseModulePath(DetectReaderCards()).empty()) << "a mute card";
    AddCard("Mute Starcos Reader 00 00", CardSim::CardProfile::ForType(2).atr, true);
    EXPECT_TRUE(ChooseModulePath(DetectReaderCards()).empty()) << "a mute card with a known ATR";
    AddCard("Starcos Reader 00 00");
    ASSERT_FALSE(ChooseModulePath(DetectReaderCards()).empty());
    for (const std::string& setting : {std::string("tarnel.so"), dir / "missing.so", dir.Path()}) {
        SetPennonSetting("TarnelPkcs11Module", setting);
        EXPECT_TRUE(ChooseModulePath(DetectReaderCards()).empty()) << setting;
    }
    // A module named in machine settings others may change is not loaded.
    SetPennonSetting("TarnelPkcs11Module", dir / "tarnel.so");
    ASSERT_FALSE(ChooseModulePath(DetectReaderCards()).empty());
    ASSERT_EQ(chmod((dir / "pd/qel-registry/HKEY_LOCAL_MACHINE.json").c_str(), 0666), 0);
    EXPECT_TRUE(ChooseModulePath(DetectReaderCards()).empty()) << "a registry others may write";
    ASSERT_EQ(chmod((dir / "pd/qel-registry/HKEY_LOCAL_MACHINE.json").c_str(), 0644), 0);
    ASSERT_EQ(OvkInitializeLibrary(nullptr), 0);
    EXPECT_EQ(OvkInitializePkcs11(), OVK_NTE_NOT_FOUND);
    EXPECT_EQ(OvkFinalizePkcs11(), 0) << "nothing loaded";
    OvkFinalizeLibrary();
}

} // namespace
