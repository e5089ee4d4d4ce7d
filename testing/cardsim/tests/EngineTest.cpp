// The card's command set in process: parsing, files, records, PINs, T=0.
#include "CardTestSupport.h"

#include "cardsim/Tlv.h"

using namespace CardSim;
using namespace CardSim::Testing;

TEST(CardSimCommandApdu, ParsesTheFourCasesAndRefusesMismatchedLengths)
{
    struct Case {
        const char* hex;
        bool ok;
        size_t data;
        bool hasLe;
        uint32_t le;
        bool extended;
    } cases[] = {
        {"00440000", true, 0, false, 0, false},
        {"00B0000000", true, 0, true, 0, false},
        {"00A4000C023F00", true, 2, false, 0, false},
        {"00A40004023F0000", true, 2, true, 0, false},
        {"002A9E9A000000", true, 0, true, 0, true},
        {"00E2000000000301020300", false, 0, false, 0, false},
        {"00E20000000003010203", true, 3, false, 0, true},
        {"00E200000000030102030000", true, 3, true, 0, true},
        {"00A4000C033F00", false, 0, false, 0, false},
        {"00B000000000", false, 0, false, 0, false},
        {"000000", false, 0, false, 0, false},
        {"0000000000000000", false, 0, false, 0, false},
    };
    for (const auto& c : cases) {
        CommandApdu apdu;
        bool ok = ParseCommandApdu(FromHex(c.hex), apdu);
        EXPECT_EQ(ok, c.ok) << c.hex;
        if (!ok || !c.ok)
            continue;
        EXPECT_EQ(apdu.data.size(), c.data) << c.hex;
        EXPECT_EQ(apdu.hasLe, c.hasLe) << c.hex;
        EXPECT_EQ(apdu.le, c.le) << c.hex;
        EXPECT_EQ(apdu.extended, c.extended) << c.hex;
        EXPECT_EQ(ToHex(apdu.Encode()), c.hex) << "re-encoding";
    }
}

TEST(CardSimTlv, RefusesTruncatedAndOverlongObjects)
{
    std::vector<Tlv> out;
    EXPECT_TRUE(ParseTlvs(FromHex("8001439000"), out));
    EXPECT_EQ(out.size(), 2u);
    for (const char* bad : {"80", "8005010203", "7F", "7F49", "7F49FF", "8184010000", "9F9F9F0100"}) {
        out.clear();
        EXPECT_FALSE(ParseTlvs(FromHex(bad), out)) << bad;
    }
    out.clear();
    EXPECT_TRUE(ParseTlvs(FromHex("7F4903810100"), out));
    EXPECT_EQ(out.at(0).tag, 0x7F49u);
}

TEST(CardSimFiles, SelectAndReadAnswerWhatTheImageHolds)
{
    auto card = MakeCard(2, "fresh");
    Bytes fcp = Expect(*card, "00A40004023F0000", 0x9000);
    std::vector<Tlv> outer, items;
    ASSERT_TRUE(ParseTlvs(fcp, outer));
    ASSERT_TRUE(ParseTlvs(outer.at(0).value, items));
    const Tlv* free = FindTlv(items, 0x85);
    ASSERT_NE(free, nullptr);
    EXPECT_EQ(BigEndian(free->value.data(), free->value.size()), card->FreeMemory());

    Expect(*card, "00A4010C023F10", 0x9000);
    Expect(*card, "00A4020C025600", 0x9000);
    EXPECT_EQ(ToHex(Expect(*card, "00B2020400", 0x9000)), "020105");
    EXPECT_EQ(ToHex(Expect(*card, "00B2040402", 0x9000)), "0420");
    EXPECT_EQ(Expect(*card, "00B20404FF", 0x9000).size(), 34u);
    Expect(*card, "00B2080400", 0x6A83);
    Expect(*card, "00A4020C029999", 0x6A82);
    Expect(*card, "00A4030C", 0x9000);
    Expect(*card, "00A4000C023F00", 0x9000);
    EXPECT_EQ(ToHex(Expect(*card, "00B0820000", 0x9000)), "0102030405060708090A0B0C");
    Expect(*card, "00B0820C00", 0x6B00);
    EXPECT_EQ(ToHex(Expect(*card, "00B0820A00", 0x9000)), "0B0C") << "short data at the end comes with 9000";
}

TEST(CardSimFiles, RecordsObeyTheFileLimits)
{
    auto card = MakeCard(2, "fresh");
    Expect(*card, "00A4010C023F20", 0x9000);
    // Record file 4444: records of at most 8 bytes, at most 3 records, 16 bytes in all.
    Expect(*card, "00E00000146212820504410008038302444485020010 8A0105", 0x9000);
    Expect(*card, "00E200000401020304", 0x9000);
    Expect(*card, "00E20000090102030405060708 09", 0x6700);
    Expect(*card, "00E20000080102030405060708", 0x9000);
    Expect(*card, "00E200000501020304 05", 0x6A84);
    Expect(*card, "00E2000001 00", 0x9000);
    Expect(*card, "00E2000001 00", 0x6981);
    Expect(*card, "00DC010401 00", 0x9000);
    EXPECT_EQ(ToHex(Expect(*card, "00B2010400", 0x9000)), "00");
    Expect(*card, "00DC040401 00", 0x6A83);
    Expect(*card, "00E00000146212820504410008038302444485020010 8A0105", 0x6A89);
    Expect(*card, "00E4020002 4444", 0x9000);
    Expect(*card, "00A4020C024444", 0x6A82);
}

TEST(CardSimFiles, SearchRecordOnlyOnTheFirstProfile)
{
    auto card = MakeCard(1, "in-use");
    Expect(*card, "00A4010C023F10", 0x9000);
    Expect(*card, "00A4020C025650", 0x9000);
    EXPECT_EQ(ToHex(Expect(*card, "00A2010704 04000201 00", 0x9000)), "01020304");
    EXPECT_EQ(ToHex(Expect(*card, "00A2010704 04000A01 00", 0x9000)), "01");
    Expect(*card, "00A2010704 04000A00 00", 0x6A83);
    auto card35 = MakeCard(2, "fresh");
    Expect(*card35, "00A2010704 04000201 00", 0x6D00);
}

TEST(CardSimFiles, RefusalsComeInTheirOrder)
{
    // Each case on a fresh card: the steps must pass, then the command gets the status word.
    const struct {
        std::vector<const char*> steps;
        const char* command;
        uint16_t sw;
    } cases[] = {
        {{}, "00B0000000", 0x6986},                            // no current EF
        {{}, "00B09F0000", 0x6A82},                            // no file under the SFI
        {{"00A4010C023F10", "00A4020C025600"}, "00B0000000", 0x6981}, // a record file
        {{"00A4010C023F20", "00A4020C020205"}, "00B07FFF00", 0x6982}, // the rule before the offset
        {{}, "00D68200", 0x6700},
        {{}, "00D69F00", 0x6A82},                              // the file before the data
        {{}, "00B2010400", 0x6986},
        {{}, "00B201FC00", 0x6A82},
        {{}, "00B2011400", 0x6981},                            // SFI 2 is transparent
        {{"00A4010C023F10", "00A4020C025600"}, "00B2010500", 0x6A86},
        {{"00A4010C023F10", "00A4020C025600"}, "00B2000400", 0x6A83},
        {{"00A4010C023F10", "00A4020C025600"}, "00B2FF0400", 0x6A83},
        {{"00A4010C023F10", "00A4020C025600"}, "00DC000401 00", 0x6A83},
        {{"00A4010C023F10", "00A4020C025600"}, "00DC010501 00", 0x6A86},
        {{}, "0020010100", 0x6A86},
        {{}, "0020000900", 0x6A88},
        {{}, "0024010003 313233", 0x6A86},
        {{}, "0024000903 313233", 0x6A88},
    };
    for (const auto& c : cases) {
        auto card = MakeCard(2, "in-use");
        for (const char* step : c.steps)
            Expect(*card, step, 0x9000, "step");
        Expect(*card, c.command, c.sw);
    }
}

TEST(CardSimFiles, ProtectedStorageNeedsThePin)
{
    auto card = MakeCard(2, "in-use");
    Expect(*card, "00A4010C023F20", 0x9000);
    Expect(*card, "00A4020C020204", 0x9000);
    Expect(*card, "00B0000000", 0x9000);
    Expect(*card, "00A4020C020205", 0x9000);
    Expect(*card, "00B0000000", 0x6982);
    Expect(*card, "0020000106313233343536", 0x9000);
    const std::string content = "private storage content";
    EXPECT_EQ(Expect(*card, "00B0000000", 0x9000), Bytes(content.begin(), content.end()));
    card->Reset();
    Expect(*card, "00A4010C023F20", 0x9000);
    Expect(*card, "00A4020C020205", 0x9000);
    Expect(*card, "00B0000000", 0x6982, "a reset drops the verified PIN");
}

TEST(CardSimPins, CountersBlockingAndQueries)
{
    auto card = MakeCard(2, "in-use");
    Expect(*card, "0020000100", 0x63C3);
    Expect(*card, "0020000106313131313131", 0x63C2);
    Expect(*card, "0020000106313233343536", 0x9000);
    Expect(*card, "0020000100", 0x9000);
    for (uint16_t sw : {0x63C2, 0x63C1, 0x63C0})
        Expect(*card, "0020000106313131313131", sw);
    Expect(*card, "0020000106313233343536", 0x6983);
    Expect(*card, "0020000100", 0x6983);
    Expect(*card, "0020000300", 0x63C3, "each reference has its own counter");
    // Resetting code after the PUK: refused before it, accepted after.
    Expect(*card, "002C1001 0E 3730353930333632 313233343536", 0x6982);
    Expect(*card, "002000020831323334353637 38", 0x9000);
    Expect(*card, "002C1001 0E 3730353930333632 393837363534", 0x9000);
    Expect(*card, "0020000106393837363534", 0x9000);
    Expect(*card, "002400010C 393837363534 313131313131", 0x9000);
    Expect(*card, "0020000106313131313131", 0x9000);
}

TEST(CardSimPins, EsignPukUnblocksAndIsMirrored)
{
    auto card = MakeCard(3, "in-use");
    Expect(*card, "00A4010C023F50", 0x9000);
    for (uint16_t sw : {0x63C2, 0x63C1, 0x63C0, 0x6983})
        Expect(*card, "0020008306303030303030", sw);
    Expect(*card, "002C0083 0E 3132333435363730 313131313131", 0x63C4, "wrong PUK");
    Expect(*card, "00A4000C023F00", 0x9000);
    Expect(*card, "00A4020C020013", 0x9000);
    Bytes puk = Expect(*card, "00B2120400", 0x9000);
    EXPECT_NE(ToHex(puk).find("96020405"), std::string::npos) << ToHex(puk);
    Expect(*card, "00A4010C023F50", 0x9000);
    Expect(*card, "002C0083 0E 3132333435363738 313131313131", 0x9000);
    Expect(*card, "0020008306313131313131", 0x9000);
    Expect(*card, "002C0183 08 3132333435363738", 0x9000);
    Expect(*card, "0020008100", 0x6A88, "local references need their DF");
    Expect(*card, "00A4000C023F00", 0x9000);
    Expect(*card, "00A4010C020604", 0x9000);
    Expect(*card, "0020008100", 0x63C3);
}

TEST(CardSimTransport, T0KeepsCase4DataForGetResponse)
{
    auto card = MakeCard(1, "fresh");
    ASSERT_EQ(card->State().profile.protocol, Protocol::T0);
    Answer first = Send(*card, "00A40000023F00");
    ASSERT_EQ(first.sw >> 8, 0x61);
    Bytes fcp = Expect(*card, "00C0000004", 0x61 << 8 | ((first.sw & 0xFF) - 4));
    EXPECT_EQ(fcp.size(), 4u);
    Bytes rest = Expect(*card, "00C0000000", 0x9000);
    EXPECT_EQ(fcp.size() + rest.size(), static_cast<size_t>(first.sw & 0xFF));
    Expect(*card, "00C0000000", 0x6985);
    Expect(*card, "00B00000000100", 0x6700, "no extended length on this profile");
    card->State().profile.wrongLe6C = true;
    Expect(*card, "00B0820A04", 0x6C02);
}

TEST(CardSimTransport, ReaderPinEntryExchange)
{
    auto card = MakeCard(2, "in-use");
    Expect(*card, "8024000101 00", 0x6E00, "off unless the reader is an Ingenico one");
    card->State().profile.ingenicoPolls = 2;
    card->State().profile.ingenicoResult = 0x6401;
    Expect(*card, "8024000101 00", 0x6100);
    Expect(*card, "8024000101 01", 0x6100);
    Expect(*card, "8024000101 01", 0x6401);
    Expect(*card, "8024000101 02", 0x9000);
}

// A copy of an image holds all of it and none of it is shared: a change of
// the copy leaves the original as it was.
TEST(CardSimFiles, ACloneIsTheWholeImageAndOfItsOwn)
{
    std::unique_ptr<Card> card = MakeCard(4, "in-use");
    const nlohmann::json original = CardImage::ToJson(card->State());
    CardState copy;
    copy.profile = card->State().profile;
    copy.mf = card->State().mf->Clone();
    copy.cardKeys = card->State().cardKeys;
    EXPECT_EQ(CardImage::ToJson(copy), original);
    EXPECT_EQ(copy.mf->parent, nullptr);
    for (const auto& child : copy.mf->children)
        EXPECT_EQ(child->parent, copy.mf.get());
    copy.mf->children.front()->data.push_back(0x42);
    copy.mf->children.front()->fid ^= 0x0100;
    EXPECT_EQ(CardImage::ToJson(card->State()), original);
}
