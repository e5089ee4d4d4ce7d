// Opening and reading cards of the four profiles through simulated cards:
// card information, client texts, PIN states, object lists, the caches and
// a card swapped in the reader.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <string>

#include "common/CoreResult.h"
#include "core/CardInfo.h"
#include "core/PinCache.h"
#include "core/RecordFormat.h"
#include "support/ProfileTestCards.h"

using namespace Tarnel::Core;
using namespace profiletest;

namespace {

// What iconv makes of code-page 1250 bytes: the reference for 3.0 client texts.
std::string IconvFromCp1250(const std::string& hex)
{
    // The bytes go to the shell's printf as octal escapes, which POSIX defines while \x is not:
    // hex F8 becomes \370. As nothing but escapes is placed between the quotes, no input byte can
    // end the quoted string.
    std::string command = "printf '";
    // Takes two digits at a time; a single digit left at the end is ignored.
    for (size_t i = 0; i + 1 < hex.size(); i += 2) {
        char octal[8];
        std::snprintf(octal, sizeof(octal), "\\%03o", static_cast<unsigned>(std::stoul(hex.substr(i, 2), nullptr, 16)));
        command += octal;
    }
    command += "' | iconv -f CP1250 -t UTF-8";
    std::string out;
    // If the pipe cannot be opened the result is an empty string, which the caller checks for.
    if (FILE* pipe = popen(command.c_str(), "r")) {
        char buffer[256];
        size_t n = 0;
        // The buffer is not NUL-terminated, so the count from fread sets how much is appended.
        while ((n = fread(buffer, 1, sizeof(buffer), pipe)) > 0)
            out.append(buffer, n);
        pclose(pipe);
    }
    return out;
}

// What differs between the profiles for the same kind of image; values common to all four are
// written directly in the test.
struct ProfileCase {
    int type;
    const char* cardName;
    uint32_t totalMemory;
    uint8_t pukMaxTries;
    uint32_t minPinLength;
    uint32_t maxPinLength;
    const char* keyLabel;
};

// Only the first profile's key label has no number, and only the last one has 3 PUK tries instead
// of 5.
const ProfileCase kProfiles[] = {
    {1, "G&D Starcos 3.0", 57789, 5, 4, 8, "Key pair"},
    {2, "Qel Starcos 3", 57789, 5, 4, 8, "Key pair #1"},
    {3, "Qel Starcos 3 eSign", 57789, 5, 6, 8, "Key pair #1"},
    {4, "Qel Starcos 3.7 eSign", 129909, 3, 6, 12, "Key pair #1"}, // limits from the card's policy
};

class StarcosCardReading : public ::testing::TestWithParam<ProfileCase> {};

} // namespace

TEST_P(StarcosCardReading, CardInformationAndListsMatchTheImage)
{
    const ProfileCase& c = GetParam();
    TestPair t = MakePair(c.type, Image(c.type));
    ASSERT_NE(t.Profile(), nullptr);
    ASSERT_EQ(t.pair->OpenCard(), OK);
    CardInfo* info = t.pair->GetCardInfo(false);
    ASSERT_NE(info, nullptr);
    EXPECT_STREQ(info->cardName, c.cardName);
    EXPECT_EQ(info->totalMemory, c.totalMemory);
    EXPECT_EQ(info->fsMajorVersion, 1);
    // The minor version is what separates the profiles: 1.0, 1.5, 1.6 and 1.7 for types 1 to 4.
    EXPECT_EQ(info->fsMinorVersion, c.type == 1 ? 0 : c.type == 2 ? 5 : c.type == 3 ? 6 : 7);
    EXPECT_STREQ(info->cardNumber, "12345678901234567890123456789012");
    EXPECT_STREQ(info->fsText5, "QEL");
    EXPECT_STREQ(info->fsText6, "SIM");
    EXPECT_STREQ(info->fsText7, "CARDSIM");
    // The same text in two encodings. The 3.0 card stores code page 1250, the others UTF-8: the
    // letter U+0159 is the byte F8 on the first and C5 99 on the rest. In both cases clientInfo
    // must hold UTF-8.
    const std::string first =
        c.type == 1 ? IconvFromCp1250("50F8ED6C699A209E6C759D6F75E86BFD")
                    : std::string("P\xC5\x99\xC3\xAD\x6C\x69\xC5\xA1 \xC5\xBE\x6Cu\xC5\xA5ou\xC4\x8Dk\xC3\xBD");
    // Without this, a missing iconv would look like a wrong conversion by the profile.
    ASSERT_FALSE(first.empty());
    EXPECT_EQ(std::string(info->clientInfo[1]), first);
    EXPECT_STREQ(info->clientInfo[2], "Cardsim client");
    EXPECT_STREQ(info->clientInfo[3], "Test");
    // PIN state: every code set up, counters at their maximum.
    EXPECT_EQ(info->flags, 0x0Eu);
    for (int type = 1; type <= 3; ++type) {
        EXPECT_EQ(info->authCodeInitialized[type], 1) << type;
        EXPECT_EQ(info->authCodeBlocked[type], 0) << type;
    }
    EXPECT_EQ(info->authCodeTriesLeft[1], 3);
    EXPECT_EQ(info->authCodeTriesLeft[2], c.pukMaxTries);
    EXPECT_EQ(info->authCodeTriesLeft[3], 3);
    EXPECT_EQ(info->minPinLength, c.minPinLength);
    EXPECT_EQ(info->maxPinLength, c.maxPinLength);
    if (c.type == 4) {
        EXPECT_STREQ(info->lastPinChange, "17122026103000");
        EXPECT_EQ(info->pinPolicyValid, 1);
        EXPECT_EQ(info->pinPolicy[1].minLength, 6);
    }
    if (c.type >= 3) {
        EXPECT_EQ(info->esignRefTriesLeft[0], 3);
        EXPECT_EQ(info->esignRefTriesLeft[1], 3);
    }
    {
        // Read again: the length limits stay those of the card.
        const uint32_t effective = info->effectiveMinPinLength;
        const uint32_t maxPuk = info->maxPukLength;
        CardInfo* again = t.pair->GetCardInfo(true);
        ASSERT_NE(again, nullptr);
        EXPECT_EQ(again->minPinLength, c.minPinLength);
        EXPECT_EQ(again->maxPinLength, c.maxPinLength);
        EXPECT_EQ(again->maxPukLength, maxPuk);
        EXPECT_EQ(again->effectiveMinPinLength, effective);
        // The cache check at the end compares pointers, so info has to follow the object that the
        // refresh returned.
        info = again;
    }

    List<CardContainerRecord>* containers = t.pair->GetContainerList(false);
    ASSERT_NE(containers, nullptr);
    ASSERT_EQ(containers->Count(), 4u);
    EXPECT_EQ(containers->GetAt(0)->GetObjectId(), 0x100u);
    EXPECT_STREQ(containers->GetAt(0)->common.label, "Reserved");
    EXPECT_EQ(containers->GetAt(0)->containerKind, 3u);
    EXPECT_STREQ(containers->GetAt(3)->common.label, "Object");
    EXPECT_EQ(containers->GetAt(3)->common.flags, 0x04u);
    // Record numbers count from 1 and list positions from 0, so position 3 holds record 4.
    EXPECT_EQ(containers->GetAt(3)->recordNumber, 4);
    List<CardCertificateRecord>* certificates = t.pair->GetCertificateList(false);
    ASSERT_NE(certificates, nullptr);
    ASSERT_EQ(certificates->Count(), 2u);
    EXPECT_EQ(certificates->GetAt(0)->common.flags, 0x08u);
    EXPECT_EQ(certificates->GetAt(1)->common.flags, 0x40u);
    EXPECT_STREQ(certificates->GetAt(1)->common.creationTime, "17122026103000");
    List<CardPrivateKeyRecord>* privateKeys = t.pair->GetPrivateKeyList(false);
    List<CardPublicKeyRecord>* publicKeys = t.pair->GetPublicKeyList(false);
    ASSERT_NE(privateKeys, nullptr);
    ASSERT_NE(publicKeys, nullptr);
    ASSERT_EQ(privateKeys->Count(), 1u);
    ASSERT_EQ(publicKeys->Count(), 1u);
    EXPECT_STREQ(privateKeys->GetAt(0)->common.label, c.keyLabel);
    // Key lengths are in bytes: 0x100 is 256 bytes, a 2048-bit key.
    EXPECT_EQ(privateKeys->GetAt(0)->keyLength, 0x100u);
    // The common set id is what ties the two halves of a key pair together.
    EXPECT_EQ(privateKeys->GetAt(0)->GetSetId(), publicKeys->GetAt(0)->GetSetId());
    EXPECT_EQ(publicKeys->GetAt(0)->exponentLength, 3u);
    // 0x128 needs nine bits. Cut to a single byte, 0x128 & 0xFF, it becomes the 0x28 expected from
    // the older profiles.
    EXPECT_EQ(publicKeys->GetAt(0)->common.flags, c.type == 4 ? 0x128u : 0x28u) << "one flags byte below 3.7";
    List<CardFileStorageRecord>* storages = t.pair->GetFileStorageList(false);
    ASSERT_NE(storages, nullptr);
    ASSERT_EQ(storages->Count(), 2u);
    EXPECT_EQ(storages->GetAt(1)->common.accessClass, 3);
    // The description text is not checked for type 1.
    if (c.type != 1) {
        EXPECT_STREQ(storages->GetAt(1)->description, "PIN protected");
    }
    List<CardHashRecord>* hashes = t.pair->GetRootHashList(false);
    ASSERT_NE(hashes, nullptr);
    // For type 4 the list must exist and be empty. A null list would mean that the read failed.
    EXPECT_EQ(hashes->Count(), c.type == 4 ? 0u : 1u);
    uint8_t builtIn = 0;
    EXPECT_EQ(t.Profile()->isBuiltInRootCert(&builtIn, certificates->GetAt(0)), OK);
    EXPECT_EQ(builtIn, 1) << "object id 0x180 is below 512";

    // Everything is cached now: a second read sends nothing to the card.
    const size_t before = t.LogSize();
    EXPECT_EQ(t.pair->GetCardInfo(false), info);
    EXPECT_EQ(t.pair->GetContainerList(false), containers);
    EXPECT_EQ(t.pair->GetCertificateList(false), certificates);
    EXPECT_EQ(t.pair->GetPrivateKeyList(false), privateKeys);
    EXPECT_EQ(t.pair->GetPublicKeyList(false), publicKeys);
    EXPECT_EQ(t.pair->GetFileStorageList(false), storages);
    EXPECT_EQ(t.pair->GetRootHashList(false), hashes);
    EXPECT_TRUE(t.pair->GetCardInfo(false) != nullptr);
    EXPECT_TRUE(t.Profile()->GetMetaData(0x7F, false));
    EXPECT_EQ(t.LogSize(), before) << "no card command for cached data";
    t.pair->CloseCard();
}

TEST_P(StarcosCardReading, RefreshKeepsUnchangedRecordsAndReplacesChangedOnes)
{
    const ProfileCase& c = GetParam();
    TestPair t = MakePair(c.type, Image(c.type));
    List<CardContainerRecord>* containers = t.pair->GetContainerList(false);
    ASSERT_NE(containers, nullptr);
    ASSERT_EQ(containers->Count(), 4u);
    // The id names an entry independently of its content, so finding the same id after the refresh
    // proves that the entry was kept and not added again.
    const uint32_t firstId = containers->GetIdAt(0);
    // A changed label on the card replaces the record; the others stay.
    CardSim::CardFile* file = FileAt(t.card, c.type >= 3 ? std::initializer_list<uint16_t>{0x3F50, 0x3F10, 0x5650}
                                                         : std::initializer_list<uint16_t>{0x3F10, 0x5650});
    ASSERT_NE(file, nullptr);
    // Byte 4 of the fourth record is the first letter of its label, so "Object" becomes "object"
    // with no change in length.
    file->records[3][4] = 'o';
    containers = t.pair->GetContainerList(true);
    ASSERT_NE(containers, nullptr);
    EXPECT_EQ(containers->GetIdAt(0), firstId);
    // The count goes from 4 to 5 because the changed record is appended while its old entry keeps
    // position 3 with record number 0. Code that walks a refreshed list must expect such cleared
    // entries, and positions no longer match record numbers.
    ASSERT_EQ(containers->Count(), 5u);
    EXPECT_EQ(containers->GetAt(3)->recordNumber, 0) << "the old entry is cleared in place";
    EXPECT_STREQ(containers->GetAt(4)->common.label, "object");
    EXPECT_EQ(containers->GetAt(4)->recordNumber, 4);
}

INSTANTIATE_TEST_SUITE_P(Profiles, StarcosCardReading, ::testing::ValuesIn(kProfiles),
                         [](const ::testing::TestParamInfo<ProfileCase>& info) {
                             // Built from the type number because a test name may contain only
                             // letters, digits and underscores, which rules out the card names
                             // with their spaces and dots.
                             return "Type" + std::to_string(info.param.type);
                         });

TEST(StarcosCardOpen, OpenAndCloseNest)
{
    TestPair t = MakePair(2, Image(2));
    StarcosCard* card = t.Profile();
    EXPECT_EQ(card->Open(), OK);
    EXPECT_EQ(card->Open(), OK);
    card->Close();
    // Two opens need two closes; after the first close the card is still in use.
    EXPECT_TRUE(card->IsOpen());
    card->Close();
    EXPECT_FALSE(card->IsOpen());
    // One close too many must do nothing. If it drove the count below zero, a later Open would not
    // really open the card.
    card->Close();
    EXPECT_FALSE(card->IsOpen());
    EXPECT_EQ(card->ReadCardInfo(), ERR_CARD_NOT_OPEN);
    EXPECT_EQ(card->ReadContainerList(0), ERR_CARD_NOT_OPEN);
}

// Two objects of one card share what the first read, whatever the length of
// the card number; a card with another number shares nothing.
TEST(StarcosCardOpen, ObjectsOfTheSameCardShareTheirCache)
{
    struct Case {
        const char* number;
        const char* otherNumber;
    };
    // Each pair of numbers differs in the last two digits only, so a comparison that stops early
    // would wrongly treat the cards as one. The second row does this for a number of half the
    // length.
    const Case cases[] = {
        {"12345678901234567890123456789012", "12345678901234567890123456789099"},
        {"1234567890123456", "1234567890123499"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.number);
        TestPair first = MakePair(2, Image(2, "in-use", c.number));
        ASSERT_EQ(first.pair->OpenCard(), OK);
        ASSERT_NE(first.pair->GetCardInfo(false), nullptr);
        ASSERT_NE(first.pair->GetContainerList(false), nullptr);
        const std::string name = Readers().Name(first.reader);

        // Another object of the same card, which has read nothing yet.
        ReaderCardPair second;
        // Uses the same reader by name, so both objects talk to the same simulated card and their
        // commands end up in one log.
        ASSERT_EQ(second.CreateReader(second.DetectReaderType(name.c_str()), name.c_str()), OK);
        ASSERT_EQ(second.CreateCard(2), OK);
        EXPECT_TRUE(second.CopyCachedDataFrom(first.pair.get()));
        const size_t before = first.LogSize();
        // Asked for without a refresh: the four containers must come from what the first object
        // read.
        List<CardContainerRecord>* containers = second.GetContainerList(false);
        ASSERT_NE(containers, nullptr);
        EXPECT_EQ(containers->Count(), 4u);
        EXPECT_EQ(first.LogSize(), before) << "the shared list is not read again";
        // Both read: they still match.
        EXPECT_TRUE(first.pair->CopyCachedDataFrom(&second));

        // Another card of the same type does not share.
        TestPair other = MakePair(2, Image(2, "in-use", c.otherNumber));
        // This card's number has to be known before the comparison, so its information is read
        // first.
        ASSERT_EQ(other.pair->OpenCard(), OK);
        ASSERT_NE(other.pair->GetCardInfo(false), nullptr);
        EXPECT_FALSE(other.pair->CopyCachedDataFrom(first.pair.get()));
    }
}

TEST(StarcosCardOpen, AnotherCardInTheReaderIsReadAgain)
{
    TestPair t = MakePair(2, Image(2));
    ASSERT_NE(t.pair->GetCardInfo(false), nullptr);
    ASSERT_NE(t.pair->GetContainerList(false), nullptr);
    // A profile may have no PIN cache, hence the null check here and below. A PIN is stored so
    // that there is something to lose when the card changes.
    if (PinCache* cache = t.pair->GetPinCache()) {
        const uint8_t pin[] = {'1', '2', '3', '4', '5', '6'};
        cache->Write(pin, sizeof(pin));
    }
    // The same type with another card number.
    t.card = Readers().Insert(t.reader, Image(2, "in-use", "99999999"));
    ASSERT_EQ(t.pair->OpenCard(), OK);
    // The forced read is where the new card number is noticed; the PIN cache and the lists are
    // dropped as a result.
    CardInfo* info = t.pair->GetCardInfo(true);
    ASSERT_NE(info, nullptr);
    EXPECT_STREQ(info->cardNumber, "99999999");
    if (PinCache* cache = t.pair->GetPinCache()) {
        EXPECT_FALSE(cache->HasPin()) << "the PIN cache is cleared";
    }
    const size_t before = t.LogSize();
    // No refresh is requested, so any command sent here shows that the old list was no longer
    // considered valid.
    EXPECT_NE(t.pair->GetContainerList(false), nullptr);
    EXPECT_GT(t.LogSize(), before) << "the lists were invalidated and are read again";
    t.pair->CloseCard();

    // A 3.5 card where the 3.0 card was: the profile refuses it.
    TestPair old = MakePair(1, Image(1));
    ASSERT_NE(old.pair->GetCardInfo(false), nullptr);
    // Through the pair the caller just gets null. The direct ReadCardInfo call further down shows
    // the code behind it, and it needs the card opened first.
    old.card = Readers().Insert(old.reader, Image(2));
    EXPECT_EQ(old.pair->GetCardInfo(true), nullptr);
    ASSERT_EQ(old.pair->OpenCard(), OK);
    EXPECT_EQ(old.Profile()->ReadCardInfo(), ERR_OPERATION_FAILED);
    old.pair->CloseCard();
}

TEST(StarcosCardOpen, FileSystemVersions)
{
    // The rows sit on both sides of each profile's lower limit: type 2 refuses 1.4 and accepts
    // 1.5, type 3 starts at 1.6, type 4 at 1.7. The last row, 2.0 for type 4, has a minor number
    // below 7 and must pass, so the major number has to be compared first.
    struct Case {
        int type;
        uint8_t major;
        uint8_t minor;
        int32_t result;
    } cases[] = {
        {1, 1, 4, OK},   {2, 1, 4, ERR_CARD_TYPE_UNKNOWN}, {2, 1, 5, OK},
        {3, 1, 5, ERR_CARD_TYPE_UNKNOWN}, {3, 1, 6, OK}, {4, 1, 6, ERR_CARD_TYPE_UNKNOWN},
        {4, 1, 7, OK},   {4, 2, 0, OK},
    };
    for (const Case& c : cases) {
        CardSim::CardState state = Image(c.type);
        TestPair t = MakePair(c.type, std::move(state));
        CardSim::CardFile* fs = FileAt(t.card, c.type >= 3 ? std::initializer_list<uint16_t>{0x3F50, 0x3F10, 0x5600}
                                                           : std::initializer_list<uint16_t>{0x3F10, 0x5600});
        ASSERT_NE(fs, nullptr);
        // Each record starts with an id byte and a length byte, so byte 2 is the value. The image
        // is patched after the pair is made but before ReadCardInfo, the call that judges the
        // version.
        fs->records[0][2] = c.major;
        fs->records[1][2] = c.minor;
        ASSERT_EQ(t.pair->OpenCard(), OK);
        EXPECT_EQ(t.Profile()->ReadCardInfo(), c.result) << c.type << " " << int(c.major) << "." << int(c.minor);
        t.pair->CloseCard();
    }
}

TEST(StarcosCardOpen, InformationValuesLongerThanTheirFieldsAreRefused)
{
    TestPair t = MakePair(2, Image(2));
    CardSim::CardFile* fs = FileAt(t.card, {0x3F10, 0x5600});
    // Id 5 with a length of 6 and six characters. The record is well formed, so the refusal is
    // about the value's size and not about a broken length.
    fs->records[4] = {0x05, 0x06, 'A', 'B', 'C', 'D', 'E', 'F'};
    ASSERT_EQ(t.pair->OpenCard(), OK);
    EXPECT_EQ(t.Profile()->readCardFsInfo(), ERR_CARD_DATA_INVALID);
    CardSim::CardFile* client = FileAt(t.card, {0x3F10, 0x5610});
    // The parentheses in Bytes(62, 'x') matter: braces would make a vector of two bytes instead of
    // 62 characters. The length byte 62 agrees with the data, so again only the size can be the
    // reason.
    client->records[0] = CardSim::Concat({{0x01, 62}, CardSim::Bytes(62, 'x')});
    // Called separately from readCardFsInfo, whose own record is still too long and would
    // otherwise end the read first.
    EXPECT_EQ(t.Profile()->readCardClientInfo(), ERR_CARD_DATA_INVALID);
    t.pair->CloseCard();
}

TEST(StarcosCardOpen, MoreThan32RecordsAreAllRead)
{
    TestPair t = MakePair(2, Image(2));
    CardSim::CardFile* containers = FileAt(t.card, {0x3F10, 0x5650});
    // A copy and not a reference, because push_back below can move the vector's elements.
    const CardSim::Bytes model = containers->records[3];
    // The file's limits are raised to 64 records of 256 bytes, so the image stays consistent with
    // the 40 records it is about to hold.
    containers->maxRecords = 64;
    containers->size = 64 * 256;
    // The image has 4 records already; 36 more make 40, past the 32 named in the test.
    for (int i = 0; i < 36; ++i)
        containers->records.push_back(model);
    List<CardContainerRecord>* list = t.pair->GetContainerList(false);
    ASSERT_NE(list, nullptr);
    EXPECT_EQ(list->Count(), 40u);
    // The last entry shows that record numbers go on past 32 and do not start over in a second
    // round of reading.
    EXPECT_EQ(list->GetAt(39)->recordNumber, 40);
}

TEST(StarcosCardOpen, DamagedRecordGives117)
{
    TestPair t = MakePair(2, Image(2, "damaged-record"));
    ASSERT_EQ(t.pair->OpenCard(), OK);
    EXPECT_EQ(t.Profile()->ReadCertificateList(0), ERR_CARD_DATA_INVALID);
    // A length byte inside the record that runs past it.
    CardSim::CardFile* containers = FileAt(t.card, {0x3F10, 0x5650});
    // Byte 85 of the fourth record is a length. Set to 0x40 it claims 64 bytes, more than the
    // record has left, and the parser must notice this before copying.
    containers->records[3][2 + 82 + 1] = 0x40;
    EXPECT_EQ(t.Profile()->ReadContainerList(0), ERR_CARD_DATA_INVALID);
    t.pair->CloseCard();
}

TEST(StarcosCardOpen, DiagnosticsAndDefaultLabels)
{
    for (int type = 1; type <= 4; ++type) {
        TestPair t = MakePair(type, Image(type));
        ASSERT_EQ(t.pair->OpenCard(), OK);
        EXPECT_EQ(t.Profile()->Diagnostics(), OK) << type;
        t.pair->CloseCard();
        // Without an open card the check must refuse instead of reporting a result.
        EXPECT_EQ(t.Profile()->Diagnostics(), ERR_CARD_NOT_OPEN);
    }
    TestPair t35 = MakePair(2, Image(2));
    EXPECT_TRUE(t35.Profile()->IsDefaultLabel(L"Certifik\u00e1t #3", 3, 2));
    // The same text with another number is not a default label: the "#3" in it must equal the
    // number passed in.
    EXPECT_FALSE(t35.Profile()->IsDefaultLabel(L"Certifik\u00e1t #3", 4, 2));
    // The last argument counts as well; with 0 in place of 2 the same text and number are
    // rejected.
    EXPECT_FALSE(t35.Profile()->IsDefaultLabel(L"Certifik\u00e1t #3", 3, 0));
    TestPair t30 = MakePair(1, Image(1));
    // The 3.0 default label contains no number, so it is recognised although 7 is passed.
    EXPECT_TRUE(t30.Profile()->IsDefaultLabel(L"Certificate", 7, 2));
}
