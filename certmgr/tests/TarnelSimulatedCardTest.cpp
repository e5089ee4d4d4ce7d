// The card-core extensions over a simulated card in this process: the
// scripted module with our identity texts hands out a reader-card pair over
// it, so that a test shapes the card's files and codes before the library
// reads them.
#include "FakeModuleFixture.h"
#include "ScriptedPinDialog.h"
#include "support/ProfileTestCards.h"

#include "certmgr/Card.h"
#include "certmgr/Exceptions.h"
#include "certmgr/PKCS11Module.h"
#include "certmgr/Reader.h"
#include "certmgr/extensions/starcos/CardInfo.h"
#include "certmgr/extensions/starcos/PINUtils.h"
#include "certmgr/extensions/starcos/SecureFileStorage.h"
#include "common/CoreResult.h"

#include <memory>

using namespace QelCertMgrc;
using namespace QelCertMgrc::Extensions::Starcos;

namespace {

class TarnelSimulatedCardTest : public FakeModuleFixture {
protected:
    // The scripted module handing out the pair of `card`, locked for the
    // caller as our module hands it out.
    void Open(profiletest::TestPair& card)
    {
        FakeScript* script = Script(QEL_FAKE_PAIR);
        MakeTarnel(script);
        AddSlot(script, "Simulated", CKR_OK, "Token");
        script->readerCardPair = card.pair.get();
        script->lockPair = [](void* pair) { static_cast<Tarnel::Core::ReaderCardPair*>(pair)->Lock(); };
        module_.reset(new PKCS11Module(Wide(QEL_FAKE_PAIR)));
        module_->Initialize();
        reader_ = module_->GetReaders(true, false).at(0);
    }

    void TearDown() override
    {
        module_.reset();
        FakeModuleFixture::TearDown();
    }

    std::unique_ptr<PKCS11Module> module_;
    Reader* reader_ = nullptr;
};

} // namespace

// Every byte of the card's PIN policy has a value of its own here, so a
// byte taken from the wrong place shows.
TEST_F(TarnelSimulatedCardTest, CardInformationTakesEachPolicyByteFromItsPlace)
{
    profiletest::TestPair card = profiletest::MakePair(4, profiletest::Image(4));
    CardSim::CardFile* policy = profiletest::FileAt(card.card, {0x3F50, 0x56B0});
    ASSERT_NE(policy, nullptr);
    // Item, length 8, minimum and maximum length, flags (bit 0: enabled),
    // allowed and required character classes, validity, history.
    policy->records[0] = CardSim::FromHex("0108" "05" "0A" "05" "03" "01" "0000" "00");
    policy->records[1] = CardSim::FromHex("0208" "07" "0B" "04" "0F" "04" "0000" "00");
    ASSERT_EQ(card.pair->OpenCard(), Tarnel::Core::OK);
    ASSERT_NE(card.pair->GetCardInfo(false), nullptr);
    Open(card);
    Card tokenCard(reader_);
    CardInfo* info = tokenCard.GetOrCreateExtension<CardInfo>();
    ASSERT_NE(info, nullptr);

    EXPECT_EQ(int{info->versionMajor}, 1);
    EXPECT_EQ(int{info->versionMinor}, 7);
    EXPECT_EQ(int{info->policyGroup1.enabled}, 1);
    EXPECT_EQ(int{info->policyGroup1.allowedClasses}, 0x03);
    EXPECT_EQ(int{info->policyGroup1.requiredClasses}, 0x01);
    EXPECT_EQ(int{info->policyGroup2.enabled}, 0) << "flags without bit 0";
    EXPECT_EQ(int{info->policyGroup2.allowedClasses}, 0x0F);
    EXPECT_EQ(int{info->policyGroup2.requiredClasses}, 0x04);
    EXPECT_EQ(int{info->pin.minLength}, 5);
    EXPECT_EQ(int{info->pin.maxLength}, 10);
    EXPECT_EQ(int{info->puk.minLength}, 7);
    EXPECT_EQ(int{info->puk.maxLength}, 11);
    EXPECT_EQ(int{info->puk.minNewLength}, 7);
    card.pair->CloseCard();
}

// Setting a code up verifies the card's transport code under that code's
// reference first: a card whose codes hold another one refuses each, and
// the refusal names the code being set up.
TEST_F(TarnelSimulatedCardTest, ARefusedSetUpReportsTheCodeBeingSetUp)
{
    CardSim::CardState image = profiletest::Image(2, "fresh");
    for (uint8_t reference : {1, 2, 3}) {
        CardSim::PinObject* code = image.mf->Pin(reference);
        ASSERT_NE(code, nullptr) << int{reference};
        code->value = CardSim::FromHex("3131313131313131");
    }
    profiletest::TestPair card = profiletest::MakePair(2, std::move(image));
    Open(card);
    Card tokenCard(reader_);
    auto* utils = reader_->GetOrCreateExtension<PINUtils>();
    ASSERT_NE(utils, nullptr);

    const struct {
        int code;
        int32_t kind;
    } cases[] = {{1, Exceptions::NotAuthorized::UserPIN},
                 {2, Exceptions::NotAuthorized::SOPIN},
                 {3, Exceptions::NotAuthorized::FileStoragePIN}};
    for (const auto& c : cases) {
        try {
            utils->InitPIN(c.code, L"24681357");
            ADD_FAILURE() << "set up under a wrong transport code: " << c.code;
        } catch (const Exceptions::NotAuthorized& e) {
            EXPECT_EQ(e.GetResultCode(), CKR_PIN_INCORRECT) << c.code;
            EXPECT_EQ(e.GetPinKind(), c.kind) << c.code;
        }
    }
    // The protected storage sets its PIN up through the same step.
    auto* secure = tokenCard.GetOrCreateExtension<SecureFileStorage>();
    ASSERT_NE(secure, nullptr);
    ScriptedPinDialog dialog(L"24681357");
    tokenCard.SetPINDialog(&dialog);
    try {
        secure->InitPIN();
        ADD_FAILURE() << "the storage PIN set up under a wrong transport code";
    } catch (const Exceptions::NotAuthorized& e) {
        EXPECT_EQ(e.GetPinKind(), Exceptions::NotAuthorized::FileStoragePIN);
    }
    EXPECT_EQ(dialog.shown, (std::vector<std::pair<int, int>>{{DialogInitialise, DialogFileStoragePIN}}));
    EXPECT_EQ(card.pair->LockDepth(), 0u) << "every holder released the pair";
}
