// PIN handling of the maker's card through the card core behind our own
// module: the authenticator, the PIN utilities the card defers to, and the
// reader information. Reader 1 holds a Starcos 3.7 card (PIN 123456, PUK
// 12345678), reader 2 another one in a PIN-pad reader, reader 4 one whose
// PIN is blocked.
#include <memory>

#include "ScriptedPinDialog.h"
#include "TarnelPcscdFixture.h"
#include "certmgr/Card.h"
#include "certmgr/Exceptions.h"
#include "certmgr/extensions/starcos/IngenicoReader.h"
#include "certmgr/extensions/starcos/PINUtils.h"
#include "certmgr/extensions/starcos/ReaderInfo.h"
#include "certmgr/extensions/starcos/TarnelAuthenticator.h"
#include "core/ReaderCardPair.h"
#include "testsupport/SoftHsm.h"

using namespace QelCertMgrc;
using namespace QelCertMgrc::Extensions::Starcos;

namespace {

constexpr const wchar_t* kPin = L"123456";
constexpr const wchar_t* kPuk = L"12345678";

class TarnelPinPcscd : public TarnelPcscdFixture {
protected:
    void SetUp() override
    {
        OpenModule(1);
    }

    // The depth of the pair's lock once every holder of this test is gone.
    static uint32_t LockDepth(Reader* reader)
    {
        Tarnel::Core::ReaderCardPair* pair = TarnelBase::Of(reader)->GetReaderCardPair().get();
        return pair->LockDepth();
    }

};

} // namespace

TEST_F(TarnelPinPcscd, OurReadersHaveTheCoreExtensionsAndOthersNone)
{
    auto* utils = reader_->GetExtension<Extensions::PINUtils>();
    ASSERT_NE(utils, nullptr);
    EXPECT_NE(dynamic_cast<PINUtils*>(utils), nullptr);
    EXPECT_EQ(dynamic_cast<IngenicoReader*>(utils), nullptr) << "not an Ingenico reader";
    EXPECT_EQ(reader_->GetOrCreateExtension<IngenicoReader>(), nullptr);
    EXPECT_TRUE(utils->UsePINPad(0, 1, true)) << "a login keeps the token's choice";
    EXPECT_FALSE(utils->UsePINPad(2, 1, true));
    EXPECT_FALSE(utils->UnblockSetsNewPIN()) << "a Starcos 3.7 unblocks with the PUK alone";
    EXPECT_FALSE(utils->IsPINExpired(2)) << "only the user PIN expires";
    auto* info = reader_->GetExtension<Extensions::ReaderInfo>();
    ASSERT_NE(info, nullptr);
    EXPECT_FALSE(info->IsOperatorReader());
    Card card(reader_);
    EXPECT_NE(TarnelAuthenticator::Of(&card), nullptr);
    EXPECT_EQ(LockDepth(reader_), 0u);

    // softhsm2's token: none of them.
    SoftHsm::InitToken("Foreign");
    PKCS11Module foreign(Wide(SoftHsm::kModule));
    foreign.Initialize();
    Reader* other = foreign.GetReaders(true, false).at(0);
    EXPECT_EQ(other->GetExtension<Extensions::PINUtils>(), nullptr);
    EXPECT_EQ(other->GetExtension<Extensions::ReaderInfo>(), nullptr);
    Card foreignCard(other);
    EXPECT_EQ(TarnelAuthenticator::Of(&foreignCard), nullptr);
}

TEST_F(TarnelPinPcscd, WrongPinThenTheRightOne)
{
    Card card(reader_);
    TarnelAuthenticator* authenticator = TarnelAuthenticator::Of(&card);
    ASSERT_NE(authenticator, nullptr);
    TarnelBase* base = TarnelBase::Of(reader_);

    ScriptedPinDialog wrong(L"000000");
    card.SetPINDialog(&wrong);
    try {
        authenticator->Authenticate(base->GetReaderCardPair(), CoreAuthCode::UserPIN, DialogVerify, DialogUserPIN);
        FAIL() << "a wrong PIN logged in";
    } catch (const Exceptions::NotAuthorized& e) {
        EXPECT_EQ(e.GetResultCode(), CKR_PIN_INCORRECT);
        EXPECT_EQ(e.GetPinKind(), Exceptions::NotAuthorized::UserPIN);
    }
    EXPECT_EQ(wrong.shown, (std::vector<std::pair<int, int>>{{DialogVerify, DialogUserPIN}}));
    EXPECT_EQ(LockDepth(reader_), 0u) << "the refused login released the pair";

    ScriptedPinDialog right(kPin);
    card.SetPINDialog(&right);
    {
        CardLoginScope scope =
            authenticator->Authenticate(base->GetReaderCardPair(), CoreAuthCode::UserPIN, DialogVerify, DialogUserPIN);
        EXPECT_NE(scope.Pair(), nullptr);
    }
    EXPECT_EQ(LockDepth(reader_), 0u);

    // The storage PIN is asked for as such.
    ScriptedPinDialog cancel(L"", L"", false);
    card.SetPINDialog(&cancel);
    const size_t before = CardCommands(1);
    EXPECT_THROW(authenticator->Authenticate(base->GetReaderCardPair(), CoreAuthCode::StoragePIN, DialogVerify,
                                             DialogFileStoragePIN),
                 Exceptions::UserCancelled);
    EXPECT_EQ(cancel.shown, (std::vector<std::pair<int, int>>{{DialogVerify, DialogFileStoragePIN}}));
    EXPECT_EQ(CardCommands(1), before) << "a refused dialog leaves the card untouched";
    card.SetPINDialog(nullptr);
    try {
        authenticator->Authenticate(base->GetReaderCardPair(), CoreAuthCode::UserPIN, DialogVerify, DialogUserPIN);
        FAIL();
    } catch (const Exceptions::InvalidOperation& e) {
        EXPECT_EQ(e.GetErrorMessage(), L"Card has no PINDialog");
    }
    EXPECT_EQ(LockDepth(reader_), 0u);
}

TEST_F(TarnelPinPcscd, APairOfAnotherCardIsRefused)
{
    Reader* second = ReaderNamed(*module_, ReaderName(2));
    ASSERT_NE(second, nullptr);
    Card card(reader_);
    ScriptedPinDialog dialog(kPin);
    card.SetPINDialog(&dialog);
    try {
        TarnelAuthenticator::Of(&card)->Authenticate(TarnelBase::Of(second)->GetReaderCardPair(),
                                                     CoreAuthCode::UserPIN, DialogVerify, DialogUserPIN);
        FAIL();
    } catch (const Exceptions::InvalidArgument& e) {
        EXPECT_EQ(e.GetErrorMessage(), L"Pair is not from the same card as this authenticator");
        EXPECT_EQ(e.GetParameterName(), L"pair");
    }
    EXPECT_TRUE(dialog.shown.empty());
    EXPECT_EQ(LockDepth(reader_), 0u);
    EXPECT_EQ(LockDepth(second), 0u);
}

TEST_F(TarnelPinPcscd, CardPinChangeGoesThroughTheCore)
{
    const std::wstring changed = L"24681357";
    Card card(reader_, true);
    {
        ScriptedPinDialog dialog(L"999999", changed);
        card.SetPINDialog(&dialog);
        try {
            card.ChangePIN(CKU_USER);
            FAIL() << "changed with a wrong PIN";
        } catch (const Exceptions::NotAuthorized& e) {
            EXPECT_EQ(e.GetResultCode(), CKR_PIN_INCORRECT);
            EXPECT_EQ(e.GetPinKind(), Exceptions::NotAuthorized::UserPIN);
        }
    }
    ScriptedPinDialog forth(kPin, changed);
    card.SetPINDialog(&forth);
    card.ChangePIN(CKU_USER);
    EXPECT_EQ(forth.shown, (std::vector<std::pair<int, int>>{{DialogChange, DialogUserPIN}}));
    // The module takes the new PIN, and only that.
    EXPECT_THROW(card.GetSession().Login(CKU_USER, kPin), Exceptions::NotAuthorized);
    card.GetSession().Login(CKU_USER, changed);
    card.GetSession().Logout();

    ScriptedPinDialog back(changed, kPin);
    card.SetPINDialog(&back);
    card.ChangePIN(CKU_USER);
    card.GetSession().Login(CKU_USER, kPin);
    card.GetSession().Logout();
    EXPECT_EQ(LockDepth(reader_), 0u);
}

TEST_F(TarnelPinPcscd, AWrongPukIsReportedAsThePuk)
{
    Reader* blocked = ReaderNamed(*module_, ReaderName(4));
    ASSERT_NE(blocked, nullptr);
    Card card(blocked, true);
    ScriptedPinDialog dialog(L"87654321");
    card.SetPINDialog(&dialog);
    try {
        card.UnlockPIN();
        FAIL() << "unblocked with a wrong PUK";
    } catch (const Exceptions::NotAuthorized& e) {
        EXPECT_EQ(e.GetResultCode(), CKR_PIN_INCORRECT);
        EXPECT_EQ(e.GetPinKind(), Exceptions::NotAuthorized::SOPIN);
    }
    // The card unblocks with the PUK alone: that is all it asks for.
    EXPECT_EQ(dialog.shown, (std::vector<std::pair<int, int>>{{DialogVerify, DialogSOPIN}}));
    ScriptedPinDialog right(kPuk);
    card.SetPINDialog(&right);
    card.UnlockPIN();
    card.GetSession().Login(CKU_USER, kPin);
    card.GetSession().Logout();
    EXPECT_EQ(LockDepth(blocked), 0u);
}
