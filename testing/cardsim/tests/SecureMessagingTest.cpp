// Mutual authentication and secure messaging on the card side.
#include "CardTestSupport.h"

using namespace CardSim;
using namespace CardSim::Testing;

TEST(CardSimSecureMessaging, SessionWrapsCommandsAndAnswers)
{
    for (int type : {3, 4}) {
        auto card = MakeCard(type, "in-use");
        SmClient sm;
        ASSERT_TRUE(sm.Authenticate(*card)) << "profile " << type;
        EXPECT_TRUE(card->InSecureSession());
        Answer serial = sm.Transmit(*card, "00B0820000");
        EXPECT_EQ(serial.sw, 0x9000);
        EXPECT_EQ(ToHex(serial.data), "0102030405060708090A0B0C");
        Answer missing = sm.Transmit(*card, "00A4020C029999");
        EXPECT_EQ(missing.sw, 0x6A82) << "status words travel inside the secured answer";
        // A wrong MAC: plain 6988, session over, plain commands still served.
        Answer bad = sm.Transmit(*card, "00B0820000", true);
        EXPECT_EQ(bad.sw, 0x6988);
        EXPECT_FALSE(card->InSecureSession());
        Expect(*card, "00B0820000", 0x9000);
        bool found = false;
        for (const auto& entry : card->Log().Entries())
            found = found || (entry.kind == "SC" && entry.text == "00B0820000");
        EXPECT_TRUE(found) << "the unwrapped command is logged";
    }
}

TEST(CardSimSecureMessaging, RefusesWrongCryptograms)
{
    auto card = MakeCard(4, "fresh");
    Expect(*card, "0084000010", 0x9000);
    Expect(*card, "0082000060" + std::string(192, '0') + "00", 0x6300);
    Expect(*card, "0082000060" + std::string(192, '0') + "00", 0x6985, "a challenge is used once");
    Expect(*card, "0CB0820000", 0x6988);
    Expect(*card, "0CB082000D970100 8E08 0102030405060708 00", 0x6988, "no session");
    auto plainCard = MakeCard(2, "fresh");
    Expect(*plainCard, "0084000010", 0x9000);
    Expect(*plainCard, "0082000060" + std::string(192, '0') + "00", 0x6985, "no keys on this profile");
}

TEST(CardSimSecureMessaging, WritesOfThe37CardNeedASession)
{
    auto card = MakeCard(4, "in-use");
    Expect(*card, "00A4010C023F50", 0x9000);
    Expect(*card, "00A4010C023F10", 0x9000);
    Expect(*card, "00A4020C025640", 0x9000);
    Expect(*card, "00DC010404 01020300", 0x6982);
    Expect(*card, "00B2010400", 0x9000);
    SmClient sm;
    ASSERT_TRUE(sm.Authenticate(*card));
    for (const char* step : {"00A4010C023F50", "00A4010C023F10", "00A4020C025640"})
        EXPECT_EQ(sm.Transmit(*card, step).sw, 0x9000) << step;
    EXPECT_EQ(sm.Transmit(*card, "00DC01040401020300").sw, 0x9000);
    Answer record = sm.Transmit(*card, "00B2010400");
    EXPECT_EQ(ToHex(record.data), "01020300");
    // Reset ends the session: the next secured command gets a plain answer.
    card->Reset();
    EXPECT_FALSE(card->InSecureSession());
    Expect(*card, "0CB201040D970100 8E08 0102030405060708 00", 0x6988);
}
