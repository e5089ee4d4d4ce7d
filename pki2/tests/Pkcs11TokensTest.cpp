// Token identities, the algorithms of a module's tokens and the list of
// session objects, on two softhsm2 tokens: what pkcs11-tool shows is what
// the library reports.
#include "Provider/Pkcs11SupportedAlgs.h"
#include "pki2/Pkcs11CardIdentifier.h"
#include "pki2/Pkcs11Object.h"
#include "pki2/Utils.h"
#include "testsupport/SoftHsm.h"

#include <certmgr/Card.h>
#include <certmgr/ModuleList.h>
#include <certmgr/Object.h>
#include <certmgr/PKCS11Module.h>
#include <certmgr/Reader.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <regex>
#include <string>
#include <vector>

using namespace QelPKI2Lib;

namespace {

// Labels, serials and paths come from SoftHsm as UTF-8 narrow strings while the library reports
// wide ones, so each comparison below converts the expected side through here.
std::wstring Wide(const std::string& text) { return Utils::MultiByte2WideChar(text, "UTF-8"); }

// The tokens, made once for the program; the folder goes with it.
class TwoTokens : public ::testing::Environment {
public:
    // googletest runs this once, before the first test's fixture loads the module, so the tokens
    // exist by then. Their number matters: the algorithms test expects exactly four readers and a
    // record count divisible by four, so another token made here changes both.
    void SetUp() override
    {
        SoftHsm::InitToken("First token");
        SoftHsm::InitToken("eOP2v1 CZE second");
        // For the key generation of Pkcs11KeyTemplatesTest.cpp.
        SoftHsm::InitToken("Generation token");
    }
    void TearDown() override { SoftHsm::Remove(); }
};
::testing::Environment* const g_tokens = ::testing::AddGlobalTestEnvironment(new TwoTokens);

class Pkcs11TokensTest : public ::testing::Test {
protected:
    // Each test gets a ModuleList of its own with the softhsm2 module loaded into it; Readers()
    // relies on that module being at index 0.
    void SetUp() override { modules_.LoadModule(Wide(SoftHsm::kModule)); }

    // Card presence is tested before the token's label is read, and a reader without a card is
    // passed over. ADD_FAILURE records the failure but doesn't end the test, so callers must stop
    // on a null result themselves, as the ASSERT_NE after each call does.
    QelCertMgrc::Reader* ReaderOf(const std::string& label)
    {
        for (QelCertMgrc::Reader* reader : Readers())
            if (reader->IsCardPresent() && reader->GetTokenInfo().label == Wide(label))
                return reader;
        ADD_FAILURE() << "no token " << label;
        return nullptr;
    }
    qelstd::QelVector<QelCertMgrc::Reader*>& Readers() { return modules_.GetModules().at(0)->GetReaders(true, false); }

    QelCertMgrc::ModuleList modules_;
};

} // namespace

TEST_F(Pkcs11TokensTest, IdentifierIsWhatPkcs11ToolLists)
{
    // Standard error is merged into the listing, so that a failed match below prints the tool's
    // own complaint too.
    const std::string listed = SoftHsm::Run(std::string("pkcs11-tool --module ") + SoftHsm::kModule + " -L 2>&1");
    std::smatch serial;
    // The lazy group skips whole lines after the wanted label up to the nearest serial line, so
    // the serial belongs to this token and not to one listed before it. The match holds iterators
    // into `listed`, which must therefore stay a named string for as long as `serial` is read.
    ASSERT_TRUE(std::regex_search(listed, serial, std::regex("token label +: First token\\n(?:.*\\n)*?  serial num +: (\\S+)")))
        << listed;
    std::vector<SoftHsm::ListedSlot> slots = SoftHsm::ListSlots();
    // The slot is picked by its token label, which ties the description compared below to the same
    // token as the reader.
    auto slot = std::find_if(slots.begin(), slots.end(), [](const SoftHsm::ListedSlot& s) { return s.label == "First token"; });
    ASSERT_NE(slot, slots.end());

    QelCertMgrc::Reader* reader = ReaderOf("First token");
    ASSERT_NE(reader, nullptr);
    QelCertMgrc::Card card(reader, false);
    Pkcs11CardIdentifier id(L"SoftHSM", card);
    EXPECT_EQ(id.GetProviderName(), L"SoftHSM");
    EXPECT_EQ(id.GetReaderName(), Wide(slot->description));
    EXPECT_EQ(id.GetCardName(), L"SoftHSM v2");
    // The captured serial is a run of non-blank characters, so equality fails if the padding of
    // the PKCS#11 field is left on the card number.
    EXPECT_EQ(id.GetCardNumber(), Wide(serial[1])) << "trimmed";
    EXPECT_EQ(id.GetTokenLabel(), L"First token");
    EXPECT_EQ(id.GetSlotId(), reader->GetSlotId());
    EXPECT_EQ(id.GetModulePath(), Wide(SoftHsm::kModule));
    // The counterpart of the next test: neither "SoftHSM v2" nor "First token" carries the mark.
    EXPECT_FALSE(id.IsEOP());
}

// The eOP mark is looked for in the card name and in the token label; the
// Czech eID module's card name is its token label.
TEST_F(Pkcs11TokensTest, EopCardsByLabelAndTheCzechEidCardName)
{
    QelCertMgrc::Reader* reader = ReaderOf("eOP2v1 CZE second");
    ASSERT_NE(reader, nullptr);
    QelCertMgrc::Card card(reader, false);
    // Both identifiers are built over the same card and differ only in the provider name, so the
    // change of card name from one to the other comes from that name alone.
    Pkcs11CardIdentifier other(L"SoftHSM", card);
    EXPECT_EQ(other.GetCardName(), L"SoftHSM v2");
    EXPECT_TRUE(other.IsEOP()) << "by the label";
    Pkcs11CardIdentifier czech(L"Czech eID v2.1 PKCS#11 library", card);
    EXPECT_EQ(czech.GetCardName(), L"eOP2v1 CZE second");
    EXPECT_TRUE(czech.IsEOP());
}

// One record per table row that a token's mechanism list names, token by
// token: the three tokens and softhsm2's free slot (an uninitialised token,
// present with its mechanisms) give every record four times.
TEST_F(Pkcs11TokensTest, SupportedAlgorithmsOfEveryTokenInTheirOrder)
{
    // The expected list and GetSupportedAlgs walk this same vector, which is what makes a
    // comparison index by index meaningful.
    qelstd::QelVector<QelCertMgrc::Reader*>& readers = Readers();
    ASSERT_EQ(readers.size(), 4u) << "three tokens and the free slot";
    struct Table {
        const std::vector<Pkcs11MechanismRow>& rows;
        int type;
    };
    for (const Table& table : {Table{Pkcs11HashTable(), AlgTypeHash}, Table{Pkcs11KeyTable(), AlgTypeKey},
                               Table{Pkcs11SignatureTable(), AlgTypeSignature}}) {
        SCOPED_TRACE(table.type);
        std::vector<AlgInfo> expected;
        for (QelCertMgrc::Reader* reader : readers) {
            if (!reader->GetSlotInfo().IsTokenPresent())
                continue;
            for (CK_MECHANISM_TYPE mechanism : reader->GetMechanismList()) {
                // The order follows the token's mechanism list, not the table. A mechanism without
                // a row adds nothing, and one with a row adds a single record with that row's OID
                // and the key sizes this token gives.
                auto row = std::find_if(table.rows.begin(), table.rows.end(),
                                        [&](const Pkcs11MechanismRow& r) { return r.mechanism == mechanism; });
                if (row == table.rows.end())
                    continue;
                QelCertMgrc::MechanismInfo info = reader->GetMechanismInfo(mechanism);
                expected.emplace_back(std::string(), row->oid, int(info.minKeySize), int(info.maxKeySize), table.type);
            }
        }
        std::vector<AlgInfo> found = GetSupportedAlgs(readers, table.rows, table.type);
        // The loop below indexes both lists with one counter, so their sizes must agree before it
        // starts.
        ASSERT_EQ(found.size(), expected.size());
        // Two empty lists would pass the size check and the division by four, so an empty result
        // is ruled out separately.
        ASSERT_FALSE(found.empty());
        EXPECT_EQ(found.size() % 4, 0u);
        for (size_t i = 0; i < found.size(); ++i) {
            EXPECT_EQ(found[i].oid, expected[i].oid) << i;
            EXPECT_TRUE(found[i].name.empty());
            EXPECT_EQ(found[i].minLength, expected[i].minLength) << i;
            EXPECT_EQ(found[i].maxLength, expected[i].maxLength) << i;
            EXPECT_EQ(found[i].type, table.type);
        }
    }
    // softhsm2's RSA key generation: 512 to 16384 bits.
    std::vector<AlgInfo> keys = GetSupportedAlgs(readers, Pkcs11KeyTable(), AlgTypeKey);
    // The records have empty names, so the RSA one is recognised by its upper limit of 16384 bits;
    // its lower limit is then checked.
    auto rsa = std::find_if(keys.begin(), keys.end(), [](const AlgInfo& a) { return a.maxLength == 16384; });
    ASSERT_NE(rsa, keys.end());
    EXPECT_EQ(rsa->minLength, 512);
}

TEST_F(Pkcs11TokensTest, TrackerMarksItsObjectsDeadOnce)
{
    QelCertMgrc::Reader* reader = ReaderOf("First token");
    ASSERT_NE(reader, nullptr);
    // Held by pointer so that the test can end the tracker while objects made with it still exist.
    auto tracker = std::make_unique<Pkcs11ObjectTracker>();
    // The constructor enters the object in the tracker's list: the count is 2 below without any
    // call to add one. The wrapper takes ownership of the DataObject.
    auto first = std::make_unique<Pkcs11Object>(*tracker, std::make_unique<QelCertMgrc::DataObject>());
    auto second = std::make_unique<Pkcs11Object>(*tracker, std::make_unique<QelCertMgrc::DataObject>());
    EXPECT_EQ(tracker->Count(), 2u);
    first.reset();
    EXPECT_EQ(tracker->Count(), 1u) << "a live object leaves the list with its end";
    EXPECT_TRUE(second->IsAlive());
    // Made after a removal, so that InvalidateAll meets one object from before it and one from
    // after. The count goes 1, 2, then 0.
    auto third = std::make_unique<Pkcs11Object>(*tracker, std::make_unique<QelCertMgrc::DataObject>());
    tracker->InvalidateAll();
    EXPECT_EQ(tracker->Count(), 0u);
    EXPECT_FALSE(second->IsAlive());
    EXPECT_FALSE(third->IsAlive());
    EXPECT_NE(third->GetObject(), nullptr) << "the object stays owned";
    // A dead object outlives its tracker without touching it.
    tracker.reset();
    second.reset();
    third.reset();
}

