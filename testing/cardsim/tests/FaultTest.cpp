// Faults on purpose, and card images saved, loaded and compared.
#include "CardTestSupport.h"

#include <filesystem>

using namespace CardSim;
using namespace CardSim::Testing;

namespace {

std::unique_ptr<Card> WithFault(int type, const std::string& state, const std::string& fault)
{
    auto card = MakeCard(type, state);
    std::string error;
    EXPECT_TRUE(card->Faults().Add(fault, error)) << error;
    return card;
}

} // namespace

TEST(CardSimFaults, StatusWordForTheNthMatchingCommand)
{
    auto card = WithFault(2, "fresh", "sw=00B2??04:2:6A84");
    Expect(*card, "00A4020C025620", 0x9000);
    Expect(*card, "00B2010400", 0x9000);
    Expect(*card, "00B2020400", 0x6A84);
    Expect(*card, "00B2020400", 0x9000);
}

TEST(CardSimFaults, RemovalAndResetAfterNCommands)
{
    auto removed = WithFault(2, "in-use", "remove=2");
    Expect(*removed, "0020000106313233343536", 0x9000);
    Expect(*removed, "0020000100", 0x9000);
    EXPECT_TRUE(removed->Transmit(FromHex("0020000100")).empty());
    EXPECT_TRUE(removed->Removed());
    removed->PowerOn();
    Expect(*removed, "0020000100", 0x63C3, "reinserted: the fault fired once, PIN state lost");

    // Pulled after its second answer: that answer arrives, the next command finds no card.
    auto pulled = WithFault(2, "in-use", "pulled=2");
    Expect(*pulled, "0020000106313233343536", 0x9000);
    EXPECT_FALSE(pulled->Removed());
    Expect(*pulled, "0020000100", 0x9000);
    EXPECT_TRUE(pulled->Removed()) << "gone right after the answer";
    EXPECT_TRUE(pulled->Transmit(FromHex("0020000100")).empty());
    pulled->PowerOn();
    Expect(*pulled, "0020000100", 0x63C3, "reinserted: the fault fired once, PIN state lost");

    // Removed when the second matching command arrives: its answer is lost.
    auto removedOn = WithFault(2, "in-use", "removeon=00?0000100:2");
    Expect(*removedOn, "0020000106313233343536", 0x9000);
    Expect(*removedOn, "0020000100", 0x9000);
    Expect(*removedOn, "0020000106313233343536", 0x9000);
    EXPECT_TRUE(removedOn->Transmit(FromHex("0020000100")).empty());
    EXPECT_TRUE(removedOn->Removed());
    removedOn->PowerOn();
    Expect(*removedOn, "0020000100", 0x63C3, "reinserted: the fault fired once");

    auto reset = WithFault(2, "in-use", "reset=1");
    Expect(*reset, "0020000106313233343536", 0x9000);
    Expect(*reset, "0020000100", 0x63C3);
}

TEST(CardSimFaults, MemoryAndRecordLimits)
{
    auto memory = WithFault(2, "fresh", "memory=100");
    EXPECT_EQ(memory->FreeMemory(), 0u);
    Expect(*memory, "00A4010C023F20", 0x9000);
    Expect(*memory, "00E0000015621380020010820101830244448A0105A1038B0102", 0x6A84);
    auto records = WithFault(2, "fresh", "records=1");
    Expect(*records, "00A4020C025620", 0x9000);
    Expect(*records, "00E2000003010101", 0x6981);
}

TEST(CardSimFaults, ShortChallengeShortReadAndBadMac)
{
    auto challenge = WithFault(4, "fresh", "challenge=8");
    EXPECT_EQ(Expect(*challenge, "0084000010", 0x9000).size(), 8u);
    SmClient failing;
    EXPECT_FALSE(failing.Authenticate(*challenge));

    auto shortRead = WithFault(2, "fresh", "readbinary=5");
    EXPECT_EQ(Expect(*shortRead, "00B0820000", 0x9000).size(), 5u);

    auto badMac = WithFault(4, "fresh", "badmac=2");
    SmClient sm;
    ASSERT_TRUE(sm.Authenticate(*badMac));
    EXPECT_EQ(sm.Transmit(*badMac, "00B0820000").sw, 0x9000);
    EXPECT_EQ(sm.Transmit(*badMac, "00B0820000").sw, 0) << "second secured answer carries a wrong MAC";
}

TEST(CardSimFaults, BadSpecificationsAreRefused)
{
    FaultPlan plan;
    std::string error;
    for (const char* bad : {"sw=00B2:0:6A84", "sw=00B:1:6A84", "sw=00B2:1", "remove=-1", "remove=x", "pulled=x", "removeon=0020", "removeon=002:1", "nothing=1", "plain"})
        EXPECT_FALSE(plan.Add(bad, error)) << bad;
}

TEST(CardSimImages, SaveLoadCompare)
{
    auto card = MakeCard(4, "in-use");
    std::string dir = ::testing::TempDir() + "/cardsim-image-" + std::to_string(::getpid());
    std::filesystem::create_directories(dir);
    CardImage::Save(card->State(), dir + "/a.json");
    CardState loaded = CardImage::Load(dir + "/a.json");
    EXPECT_TRUE(CardImage::Same(card->State(), loaded));
    Expect(*card, "0020000600", 0x63C3);
    Expect(*card, "00200006060000000000 00", 0x63C2);
    std::string difference;
    EXPECT_FALSE(CardImage::Same(card->State(), loaded, &difference));
    EXPECT_NE(difference.find("/mf/pins"), std::string::npos) << difference;
    // The keys travel with the image: a loaded card still signs.
    Card again(CardImage::Load(dir + "/a.json"));
    again.PowerOn();
    for (const char* step : {"00A4010C023F50", "00A4010C023F20", "00A4010C020201", "0020000606313233343536",
                             "0022 41B6 0A 8403800100 8903132330", "002A90A0229020" "0000000000000000000000000000000000000000000000000000000000000000"})
        Expect(again, step, 0x9000);
    EXPECT_EQ(Expect(again, "002A9E9A00", 0x9000).size(), 256u);
    std::filesystem::remove_all(dir);
}

TEST(CardSimImages, RefusesDocumentsThatAreNotImages)
{
    for (const char* text : {R"({})", R"({"format":"cardsim-image","version":2})",
                             R"({"format":"cardsim-image","version":1,"profile":{"type":2},"mf":{"fcp":"62038201 01"}})",
                             R"({"format":"cardsim-image","version":1,"profile":{"type":2},"mf":{"fcp":"zz"}})"}) {
        EXPECT_THROW(CardImage::FromJson(nlohmann::json::parse(text)), std::runtime_error) << text;
    }
}

TEST(CardSimImages, GeneratedStatesDifferWhereTheyShould)
{
    auto blocked = MakeCard(2, "pin-blocked");
    Expect(*blocked, "0020000100", 0x6983);
    auto damaged = MakeCard(4, "damaged-record");
    for (const char* step : {"00A4010C023F50", "00A4010C023F10", "00A4020C0256D0"})
        Expect(*damaged, step, 0x9000);
    EXPECT_EQ(ToHex(Expect(*damaged, "00B2020400", 0x9000)).substr(0, 4), "FF0B");
    auto fresh = MakeCard(1, "fresh");
    Expect(*fresh, "00200001083730353930333632", 0x9000, "transport code on a fresh card");
}

TEST(CardSimImages, GeneratorOptionsForFixtures)
{
    ImageOptions options;
    options.type = 1;
    options.state = "in-use";
    options.oldSetCounter = true;
    options.cardNumber = "1234";
    options.chipSerial = FromHex("01020304050607");
    Card card(GenerateImage(options));
    card.PowerOn();
    for (const char* step : {"00A4010C023F10", "00A4020C025640"})
        Expect(card, step, 0x9000);
    EXPECT_EQ(ToHex(Expect(card, "00B2020400", 0x9000)).substr(0, 4), "0202");
    Expect(card, "00A4020C025600", 0x9000);
    EXPECT_EQ(ToHex(Expect(card, "00B2040400", 0x9000)), "040431323334");
    Expect(card, "00A4000C023F00", 0x9000);
    EXPECT_EQ(Expect(card, "00B0820000", 0x9000).size(), 7u);
    options.state = "unknown";
    EXPECT_THROW(GenerateImage(options), std::invalid_argument);
}

TEST(CardSimFaults, SecuredStatusWordAnsweredInsideSecureMessaging)
{
    auto card = WithFault(4, "in-use", "ssw=00A4010C02????:2:6A82");
    std::string error;
    ASSERT_TRUE(card->Faults().Add("sw=00A4010C:1:6A88", error)) << "a plain rule never sees the plain form";
    SmClient sm;
    ASSERT_TRUE(sm.Authenticate(*card));
    EXPECT_EQ(sm.Transmit(*card, "00A4010C023F50").sw, 0x9000);
    EXPECT_EQ(sm.Transmit(*card, "00A4000C023F00").sw, 0x9000);
    EXPECT_EQ(sm.Transmit(*card, "00A4010C023F50").sw, 0x6A82) << "the second matching command";
    EXPECT_TRUE(card->InSecureSession());
    EXPECT_EQ(sm.Transmit(*card, "00A4010C023F50").sw, 0x9000) << "the session goes on";
}
