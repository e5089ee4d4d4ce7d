// Readers holding cards in process: presence, events, dispositions.
#include "CardTestSupport.h"

#include "cardsim/ReaderBank.h"

#include <thread>

using namespace CardSim;
using namespace CardSim::Testing;

TEST(CardSimReaderBank, InsertTransmitDispositionsAndRemoval)
{
    ReaderBank bank;
    bank.AddReader("SCM Microsystems SPRx32 00 00");
    bank.AddReader("Ingenico iHC 00 00");
    EXPECT_EQ(bank.Readers().size(), 2u);
    EXPECT_FALSE(bank.Connect("SCM Microsystems SPRx32 00 00"));
    EXPECT_TRUE(bank.Transmit("SCM Microsystems SPRx32 00 00", FromHex("00A4000C023F00")).empty());

    auto first = MakeCard(2, "in-use");
    first->PowerOff();
    ASSERT_TRUE(bank.Insert("SCM Microsystems SPRx32 00 00", std::move(first)));
    ASSERT_TRUE(bank.Insert("Ingenico iHC 00 00", MakeCard(4, "in-use")));
    EXPECT_FALSE(bank.Insert("Ingenico iHC 00 00", MakeCard(1, "fresh"))) << "reader already holds a card";
    EXPECT_FALSE(bank.Insert("Nowhere", MakeCard(1, "fresh")));
    EXPECT_EQ(bank.EventCount("SCM Microsystems SPRx32 00 00"), 1u);
    EXPECT_EQ(ToHex(bank.Atr("SCM Microsystems SPRx32 00 00")), "3BD996FF8131FE458031B8738601E0810522");

    const std::string reader = "SCM Microsystems SPRx32 00 00";
    ASSERT_TRUE(bank.Connect(reader));
    EXPECT_EQ(ToHex(bank.Transmit(reader, FromHex("0020000106313233343536"))), "9000");
    bank.Release(reader, ReaderBank::Disposition::Leave);
    EXPECT_EQ(ToHex(bank.Transmit(reader, FromHex("0020000100"))), "9000") << "leave keeps the PIN state";
    bank.Release(reader, ReaderBank::Disposition::Reset);
    EXPECT_EQ(ToHex(bank.Transmit(reader, FromHex("0020000100"))), "63C3") << "reset drops it";

    // A removal fault takes the card out of its reader.
    bank.WithCard(reader, [](Card& card) {
        std::string error;
        card.Faults().Add("remove=4", error); // counted from the card's start: 3 sent so far
    });
    EXPECT_EQ(ToHex(bank.Transmit(reader, FromHex("0020000100"))), "63C3");
    EXPECT_TRUE(bank.Transmit(reader, FromHex("0020000100")).empty());
    EXPECT_FALSE(bank.Present(reader));
    EXPECT_EQ(bank.EventCount(reader), 2u);
    // Pulled after an answer: the answer comes back, the card is gone.
    ASSERT_TRUE(bank.Insert(reader, MakeCard(1, "fresh")));
    ASSERT_TRUE(bank.Connect(reader));
    bank.WithCard(reader, [](Card& card) {
        std::string error;
        card.Faults().Add("pulled=1", error);
    });
    EXPECT_EQ(ToHex(bank.Transmit(reader, FromHex("00A4000C023F00"))), "9000");
    EXPECT_FALSE(bank.Present(reader));
    EXPECT_EQ(bank.EventCount(reader), 4u);
    EXPECT_TRUE(bank.Transmit(reader, FromHex("00A4000C023F00")).empty());
    EXPECT_TRUE(bank.Present("Ingenico iHC 00 00"));
    auto taken = bank.Remove("Ingenico iHC 00 00");
    ASSERT_NE(taken, nullptr);
    EXPECT_FALSE(taken->Powered());
}

TEST(CardSimReaderBank, PollingWhileAnotherThreadTalksToTheCard)
{
    ReaderBank bank;
    bank.AddReader("R 00 00");
    ASSERT_TRUE(bank.Insert("R 00 00", MakeCard(2, "fresh")));
    std::thread talker([&bank] {
        for (int i = 0; i < 200; ++i)
            bank.Transmit("R 00 00", FromHex("00B2010400"));
    });
    uint32_t events = 0;
    for (int i = 0; i < 200; ++i)
        events = bank.EventCount("R 00 00") + (bank.Present("R 00 00") ? 0 : 100);
    talker.join();
    EXPECT_EQ(events, 1u);
}
