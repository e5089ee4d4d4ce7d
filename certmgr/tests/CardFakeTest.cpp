// The card's PIN operations against the scripted module: the call order,
// the paths no softhsm2 token takes (PIN pad, token initialisation) and the
// failures in the middle of an operation.
#include "FakeModuleFixture.h"
#include "RecordingPrompts.h"
#include "ScriptedPinDialog.h"

#include "certmgr/Card.h"
#include "certmgr/Exceptions.h"
#include "certmgr/PKCS11Module.h"
#include "certmgr/Reader.h"
#include "certmgr/extensions/PINUtils.h"
#include "certmgr/extensions/ReaderInfo.h"

#include <memory>
#include <string>
#include <typeindex>
#include <vector>

using namespace QelCertMgrc;

namespace {

// The reader's own PIN handling, recording each call as text.
class RecordingPINUtils : public Extensions::PINUtils, public Extensions::Extension<Reader> {
public:
    explicit RecordingPINUtils(Reader* reader) : Extension<Reader>(reader) {}
    void InitPIN(int kind, const std::wstring& pin) override { Add(L"init " + std::to_wstring(kind) + L" " + pin); }
    void ChangePIN(int kind, const std::wstring& oldPin, const std::wstring& newPin) override
    {
        Add(L"change " + std::to_wstring(kind) + L" " + oldPin + L"/" + newPin);
    }
    void UnblockPIN(int kind, const std::wstring& puk, const std::wstring& newPin) override
    {
        Add(L"unblock " + std::to_wstring(kind) + L" " + puk + L"/" + newPin);
    }
    bool UsePINPad(int, int, bool) override { return pad; }
    bool IsPINExpired(int) override { return false; }
    bool UnblockSetsNewPIN() override { return setsNewPIN; }
    void Add(const std::wstring& call) { calls.push_back(call); }

    bool pad = false;
    bool setsNewPIN = true;
    std::vector<std::wstring> calls;
};

class OperatorReader : public Extensions::ReaderInfo, public Extensions::Extension<Reader> {
public:
    explicit OperatorReader(Reader* reader) : Extension<Reader>(reader) {}
    bool IsOperatorReader() override { return true; }
};

// Lists an implementation of interface I on the reader (which owns it).
template <class I, class X>
X* Attach(Reader* reader)
{
    X* extension = new X(reader);
    reader->GetExtensionList().emplace_back(std::type_index(typeid(I)), extension);
    return extension;
}

class CardFakeTest : public FakeModuleFixture {
protected:
    void Open(CK_FLAGS extraFlags = 0, CK_FLAGS clearedFlags = 0)
    {
        script_ = Script(QEL_FAKE_NOVENDOR);
        AddSlot(script_, "R", CKR_OK, "Token");
        script_->slots[0].extraTokenFlags = extraFlags;
        script_->slots[0].clearedTokenFlags = clearedFlags;
        module_.reset(new PKCS11Module(Wide(QEL_FAKE_NOVENDOR)));
        module_->Initialize();
        card_ = Card(module_->GetReaders(true, false).at(0), true, &dialog_, &pad_);
        script_->traceCount = 0;
    }
    void TearDown() override
    {
        card_ = Card();
        module_.reset();
        FakeModuleFixture::TearDown();
    }
    std::vector<int> Trace() const { return std::vector<int>(script_->trace, script_->trace + script_->traceCount); }

    FakeScript* script_ = nullptr;
    std::unique_ptr<PKCS11Module> module_;
    ScriptedPinDialog dialog_{L"12345678", L"1234"};
    RecordingDialog pad_;
    Card card_;
};

} // namespace

TEST_F(CardFakeTest, ACancelledDialogMakesNoModuleCall)
{
    Open(0, CKF_TOKEN_INITIALIZED);
    ScriptedPinDialog cancel(L"1", L"2", false);
    card_.SetPINDialog(&cancel);
    script_->sessionState = CKS_RW_PUBLIC_SESSION;
    const std::vector<int> before = {FAKE_GET_TOKEN_INFO};
    EXPECT_THROW(card_.Login(CKU_USER), Exceptions::UserCancelled);
    EXPECT_EQ(Trace(), before) << "only the token information before the dialog";
    for (int operation = 0; operation < 3; ++operation) {
        script_->traceCount = 0;
        if (operation == 0)
            EXPECT_THROW(card_.ChangePIN(CKU_SO), Exceptions::UserCancelled);
        else if (operation == 1)
            EXPECT_THROW(card_.UnlockPIN(), Exceptions::UserCancelled);
        else
            EXPECT_THROW(card_.InitCard(L"label"), Exceptions::UserCancelled);
        for (int function : Trace())
            EXPECT_TRUE(function == FAKE_GET_TOKEN_INFO || function == FAKE_GET_SESSION_INFO) << function;
    }
}

TEST_F(CardFakeTest, InitCardClosesInitialisesReopensAndSetsBothPins)
{
    Open(0, CKF_TOKEN_INITIALIZED);
    card_.InitCard(L"New card");
    ASSERT_EQ(dialog_.shown.size(), 1u);
    EXPECT_EQ(dialog_.shown[0], std::make_pair(int(DialogInitialise), int(DialogBothPINs)));
    const std::vector<int> expected = {FAKE_GET_TOKEN_INFO, FAKE_GET_SESSION_INFO, FAKE_CLOSE_SESSION,
                                       FAKE_INIT_TOKEN,     FAKE_OPEN_SESSION,     FAKE_LOGIN,
                                       FAKE_INIT_PIN,       FAKE_LOGOUT};
    EXPECT_EQ(Trace(), expected);
    EXPECT_EQ(std::string(reinterpret_cast<char*>(script_->lastInitTokenLabel), 8), "New card");
    EXPECT_EQ(script_->lastInitTokenPinLength, 8u);
    EXPECT_EQ(script_->lastLoginUser, static_cast<CK_USER_TYPE>(CKU_SO));
    EXPECT_EQ(script_->lastInitPinLength, 4u);
    EXPECT_EQ(script_->sessionFlags & CKF_RW_SESSION, static_cast<CK_FLAGS>(CKF_RW_SESSION))
        << "reopened read-write as before";

    // A failed initialisation still reopens the session.
    script_->traceCount = 0;
    script_->forced[FAKE_INIT_TOKEN] = CKR_PIN_INVALID;
    EXPECT_THROW(card_.InitCard(L"New card"), Exceptions::CardError);
    EXPECT_NE(card_.GetReader(), nullptr);
    EXPECT_EQ(Trace().back(), FAKE_OPEN_SESSION);

    // A failed user PIN logs the SO out.
    script_->forced[FAKE_INIT_TOKEN] = CKR_OK;
    script_->forced[FAKE_INIT_PIN] = CKR_PIN_LEN_RANGE;
    script_->traceCount = 0;
    EXPECT_THROW(card_.InitCard(L"New card"), Exceptions::CardError);
    EXPECT_EQ(Trace().back(), FAKE_LOGOUT);
}

TEST_F(CardFakeTest, AUserPinAloneNeedsTheMakersCard)
{
    Open();
    try {
        card_.InitCard(L"label");
        FAIL();
    } catch (const Exceptions::InvalidOperation& e) {
        EXPECT_EQ(e.GetErrorMessage(),
                  L"Initialization of PIN alone (that is not together with PUK) is supported only on Starcos cards.");
    }
    EXPECT_TRUE(dialog_.shown.empty());
}

TEST_F(CardFakeTest, SoPinChangeLogsOutWhenTheChangeFails)
{
    Open();
    script_->sessionState = CKS_RW_USER_FUNCTIONS;
    script_->forced[FAKE_SET_PIN] = CKR_PIN_LEN_RANGE;
    EXPECT_THROW(card_.ChangePIN(CKU_SO), Exceptions::CardError);
    const std::vector<int> expected = {FAKE_GET_TOKEN_INFO, FAKE_GET_SESSION_INFO, FAKE_LOGOUT,
                                       FAKE_LOGIN,          FAKE_SET_PIN,          FAKE_LOGOUT};
    EXPECT_EQ(Trace(), expected);
    EXPECT_EQ(script_->lastLoginUser, static_cast<CK_USER_TYPE>(CKU_SO));
    EXPECT_EQ(script_->lastSetPinLengths[0], 8u);
    EXPECT_EQ(script_->lastSetPinLengths[1], 4u);
}

TEST_F(CardFakeTest, PinPadTokensShowThePromptAndSendNoPin)
{
    Open(CKF_PROTECTED_AUTHENTICATION_PATH | CKF_USER_PIN_INITIALIZED);
    card_.Login(CKU_USER);
    EXPECT_EQ(script_->lastLoginPinLength, 0u);
    ASSERT_EQ(pad_.shown.size(), 1u);
    EXPECT_EQ(pad_.shown[0], std::make_pair(int(DialogVerify), int(DialogUserPIN)));
    EXPECT_EQ(pad_.hidden, 1);

    script_->sessionState = CKS_RW_PUBLIC_SESSION;
    script_->forced[FAKE_LOGIN] = CKR_PIN_INCORRECT;
    EXPECT_THROW(card_.UnlockPIN(), Exceptions::NotAuthorized);
    EXPECT_EQ(pad_.hidden, 2) << "hidden on failure too";
    script_->forced[FAKE_LOGIN] = CKR_OK;
    card_.UnlockPIN();
    const std::vector<std::pair<int, int>> shown = {{DialogVerify, DialogUserPIN},
                                                    {DialogVerify, DialogSOPIN},
                                                    {DialogVerify, DialogSOPIN},
                                                    {DialogUnblock, DialogUserPIN}};
    EXPECT_EQ(pad_.shown, shown);
    EXPECT_EQ(pad_.hidden, 4);
    EXPECT_EQ(script_->lastInitPinLength, 0u);
    EXPECT_TRUE(dialog_.shown.empty());

    card_.SetPINPadDialog(nullptr);
    try {
        card_.Login(CKU_USER);
        FAIL();
    } catch (const Exceptions::InvalidOperation& e) {
        EXPECT_EQ(e.GetErrorMessage(), L"PinPadDialog not set");
    }
}

TEST_F(CardFakeTest, MoveAssignmentClosesTheOldSession)
{
    Open();
    Card other(card_.GetReader(), false);
    script_->traceCount = 0;
    card_ = std::move(other);
    EXPECT_EQ(Trace(), std::vector<int>{FAKE_CLOSE_SESSION});
    EXPECT_NE(card_.GetReader(), nullptr);
    EXPECT_EQ(other.GetReader(), nullptr);
    script_->forced[FAKE_CLOSE_SESSION] = CKR_DEVICE_ERROR;
    EXPECT_NO_THROW(card_ = Card()) << "a failed close is ignored";
}

TEST_F(CardFakeTest, AnOperatorReaderLogsTheUserInWithItsFixedText)
{
    Open();
    Attach<Extensions::ReaderInfo, OperatorReader>(card_.GetReader());
    card_.Login(CKU_USER);
    EXPECT_EQ(std::string(reinterpret_cast<char*>(script_->lastLoginPin), script_->lastLoginPinLength), "none");
    EXPECT_TRUE(dialog_.shown.empty());
    card_.Login(CKU_SO);
    ASSERT_EQ(dialog_.shown.size(), 1u) << "the SO PIN is still asked";
    EXPECT_EQ(script_->lastLoginPinLength, 8u);
}

TEST_F(CardFakeTest, TheReadersPinUtilitiesTakeThePinOperations)
{
    Open(0, CKF_TOKEN_INITIALIZED);
    script_->sessionState = CKS_RW_PUBLIC_SESSION;
    auto* utils = Attach<Extensions::PINUtils, RecordingPINUtils>(card_.GetReader());

    utils->pad = true;
    card_.ChangePIN(CKU_USER);
    card_.UnlockPIN();
    card_.InitCard(L"label");
    EXPECT_TRUE(dialog_.shown.empty()) << "the pad collects every PIN";
    EXPECT_EQ(utils->calls, (std::vector<std::wstring>{L"change 1 /", L"unblock 1 /", L"init 2 ", L"init 1 "}));

    utils->pad = false;
    utils->calls.clear();
    card_.ChangePIN(CKU_SO);
    card_.UnlockPIN();
    utils->setsNewPIN = false;
    card_.UnlockPIN();
    card_.InitCard(L"label");
    EXPECT_EQ(utils->calls, (std::vector<std::wstring>{L"change 2 12345678/1234", L"unblock 1 12345678/1234",
                                                       L"unblock 1 12345678/", L"init 2 12345678",
                                                       L"init 1 1234"}));
    const std::vector<std::pair<int, int>> shown = {
        {DialogChange, DialogSOPIN}, {DialogUnblock, DialogUserPIN}, {DialogVerify, DialogSOPIN},
        {DialogInitialise, DialogBothPINs}};
    EXPECT_EQ(dialog_.shown, shown);
    EXPECT_EQ(script_->calls[FAKE_SET_PIN] + script_->calls[FAKE_INIT_PIN] + script_->calls[FAKE_LOGIN], 0u)
        << "nothing through PKCS#11";
}
