// The card-core extensions over a simulated card in this process: the
// scripted module with our identity texts hands out a reader-card pair over
// it, so that a test shapes the card's files and codes before the library
// reads them.
#include "FakeModuleFixture.h"
#include "ScriptedPinDialog.h"
#include "support/ProfileTestCards.h"

#include "certmgr/Card.h"
#include "certmgr/Exceptions.h"
#include "certmgr/Object.h"
#include "certmgr/PKCS11Module.h"
#include "certmgr/Reader.h"
#include "certmgr/extensions/starcos/AuditLog.h"
#include "certmgr/extensions/starcos/CardInfo.h"
#include "certmgr/extensions/starcos/CertReqStorage.h"
#include "certmgr/extensions/starcos/ContainerUtils.h"
#include "certmgr/extensions/starcos/PINUtils.h"
#include "certmgr/extensions/starcos/SecureFileStorage.h"
#include "certmgr/extensions/starcos/TarnelAuthenticator.h"
#include "certmgr/extensions/starcos/WindowsCertificateStore.h"
#include "certmgr/extensions/starcos/WinlogonCertSetter.h"
#include "common/CoreResult.h"
#include "core/CardRecords.h"

#include <functional>
#include <memory>
#include <set>
#include <string>
#include <vector>

using namespace QelCertMgrc;
using namespace QelCertMgrc::Extensions::Starcos;

namespace {

class TarnelSimulatedCardTest : public FakeModuleFixture {
protected:
    // The scripted module handing out the pair of `card`, locked for the
    // caller as our module hands it out.
    void Open(profiletest::TestPair& card)
    {
        script_ = Script(QEL_FAKE_PAIR);
        MakeTarnel(script_);
        AddSlot(script_, "Simulated", CKR_OK, "Token");
        script_->readerCardPair = card.pair.get();
        script_->lockPair = [](void* pair) { static_cast<Tarnel::Core::ReaderCardPair*>(pair)->Lock(); };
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
    FakeScript* script_ = nullptr;
};

using Handles = qelstd::QelVector<Extensions::FileStorage::FileHandle>;

// The result code of the card error a step throws; "answered" when it
// throws none, the text of any other exception.
std::string CardErrorOf(const std::function<void()>& step)
{
    try {
        step();
        return "answered";
    } catch (const Exceptions::CardError& e) {
        return "CardError " + std::to_string(e.GetResultCode());
    } catch (const qelstd::QelException& e) {
        std::wstring text = e.GetErrorMessage() + L" / " + e.GetErrorDescription();
        return std::string(text.begin(), text.end());
    }
}

const std::string kNoCard = "CardError " + std::to_string(CKR_TOKEN_NOT_PRESENT);

// The commands the card has received since it was made.
long Commands(const profiletest::TestPair& card)
{
    long commands = 0;
    for (const auto& entry : card.card->Log().Entries())
        commands += entry.kind == "C" ? 1 : 0;
    return commands;
}

std::set<std::wstring> Names(FileStorage& storage, const Handles& files)
{
    std::set<std::wstring> names;
    for (const auto& file : files)
        names.insert(storage.GetFileName(file));
    return names;
}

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

// Once a PKCS#11 call has met a removed card, the card's session is gone:
// every step of the card-core extensions made before then reports the card
// missing, and so does making one anew.
TEST_F(TarnelSimulatedCardTest, AForgottenSessionIsNoCardInEveryExtension)
{
    profiletest::TestPair card = profiletest::MakePair(2, profiletest::Image(2));
    Open(card);
    Card tokenCard(reader_);
    auto* plain = tokenCard.GetOrCreateExtension<FileStorage>();
    auto* secure = tokenCard.GetOrCreateExtension<SecureFileStorage>();
    auto* requests = tokenCard.GetOrCreateExtension<CertReqStorage>();
    auto* info = tokenCard.GetOrCreateExtension<CardInfo>();
    auto* containers = tokenCard.GetOrCreateExtension<ContainerUtils>();
    auto* winlogon = tokenCard.GetOrCreateExtension<WinlogonCertSetter>();
    auto* stores = tokenCard.GetOrCreateExtension<WindowsCertificateStore>();
    ASSERT_TRUE(plain && secure && requests && info && containers && winlogon && stores);
    const Extensions::FileStorage::FileHandle file = plain->StoreFile(L"kept", qelstd::QelArray<unsigned char>{1, 2});
    X509Certificate certificate;
    ScriptedPinDialog dialog(L"123456");
    tokenCard.SetPINDialog(&dialog);

    script_->forced[FAKE_GET_SESSION_INFO] = CKR_DEVICE_REMOVED;
    EXPECT_THROW(tokenCard.GetSession().GetSessionInfo(), Exceptions::CardError);
    ASSERT_EQ(tokenCard.GetReader(), nullptr) << "the session is forgotten";

    const struct {
        const char* name;
        std::function<void()> step;
    } steps[] = {
        {"ListFiles", [&] { plain->ListFiles(false); }},
        {"GetFileName", [&] { plain->GetFileName(file); }},
        {"GetFileContent", [&] { plain->GetFileContent(file); }},
        {"StoreFile", [&] { plain->StoreFile(L"new", qelstd::QelArray<unsigned char>{3}); }},
        {"DeleteFiles", [&] { plain->DeleteFiles(Handles{file}); }},
        {"secure StoreFile", [&] { secure->StoreFile(L"new", qelstd::QelArray<unsigned char>{3}); }},
        {"secure ChangePIN", [&] { secure->ChangePIN(); }},
        {"request ListFiles", [&] { requests->ListFiles(true); }},
        {"CardInfo::Refresh", [&] { info->Refresh(); }},
        {"GetFreeEsignSlotCount", [&] { info->GetFreeEsignSlotCount(0); }},
        {"GetContainerForFile", [&] { containers->GetContainerForFile(file); }},
        {"DeleteContainers", [&] { containers->DeleteContainers(); }},
        {"DeleteObjectContainer", [&] { containers->DeleteObjectContainer(&certificate); }},
        {"IsCertForWinLogon", [&] { winlogon->IsCertForWinLogon(&certificate); }},
        {"SetCertForWinLogon", [&] { winlogon->SetCertForWinLogon(&certificate); }},
        {"new AuditLog", [&] { tokenCard.GetOrCreateExtension<AuditLog>(); }},
        {"new TarnelAuthenticator", [&] { tokenCard.GetOrCreateExtension<TarnelAuthenticator>(); }},
    };
    for (const auto& s : steps)
        EXPECT_EQ(CardErrorOf(s.step), kNoCard) << s.name;
    EXPECT_EQ(card.pair->LockDepth(), 0u) << "every holder released the pair";
}

// A card pulled from the reader is a missing card, never an empty one: the
// storage that reads its list anew, and the one that opens it for a file,
// say so. The card leaves between two steps, and in the middle of one.
TEST_F(TarnelSimulatedCardTest, APulledCardIsNoCardNeverAnEmptyStorage)
{
    for (bool midway : {false, true}) {
        profiletest::TestPair card = profiletest::MakePair(2, profiletest::Image(2));
        Open(card);
        {
            Card tokenCard(reader_);
            auto* plain = tokenCard.GetOrCreateExtension<FileStorage>();
            ASSERT_NE(plain, nullptr);
            const Extensions::FileStorage::FileHandle file =
                plain->StoreFile(L"kept", qelstd::QelArray<unsigned char>{1, 2});
            ASSERT_EQ(Names(*plain, plain->ListFiles(true)).count(L"kept"), 1u);
            std::string error;
            if (midway)
                ASSERT_TRUE(card.card->Faults().Add("pulled=" + std::to_string(Commands(card) + 2), error)) << error;
            else
                profiletest::Readers().Remove(card.reader);
            EXPECT_EQ(CardErrorOf([&] { plain->ListFiles(true); }), kNoCard) << "midway " << midway;
            EXPECT_EQ(CardErrorOf([&] { plain->GetFileContent(file); }), kNoCard) << "midway " << midway;
            EXPECT_EQ(card.pair->LockDepth(), 0u);
        }
        module_.reset();
        TearDown();
    }
}

// The plain storage lists only what it can read without a PIN: a file made
// in the protected access class stays out of its list even with the plain
// kind.
TEST_F(TarnelSimulatedCardTest, ThePlainStorageListsNoProtectedFile)
{
    profiletest::TestPair card = profiletest::MakePair(2, profiletest::Image(2));
    ASSERT_EQ(card.pair->OpenCard(), Tarnel::Core::OK);
    const uint8_t data[] = {1, 2, 3};
    for (bool isProtected : {false, true}) {
        Tarnel::Core::CardFileStorageRecord* made = nullptr;
        ASSERT_EQ(card.pair->CreateFileStorage(isProtected ? L"guarded" : L"open", 0x100, 0, data, sizeof data, &made,
                                               isProtected),
                  Tarnel::Core::OK);
        ASSERT_EQ(int{made->common.accessClass}, isProtected ? 3 : 0);
    }
    card.pair->CloseCard();
    Open(card);
    Card tokenCard(reader_);
    auto* plain = tokenCard.GetOrCreateExtension<FileStorage>();
    ASSERT_NE(plain, nullptr);
    const Handles files = plain->ListFiles(true);
    const std::set<std::wstring> names = Names(*plain, files);
    EXPECT_EQ(names.count(L"open"), 1u);
    EXPECT_EQ(names.count(L"guarded"), 0u);
    for (const auto& file : files)
        EXPECT_NO_THROW(plain->GetFileContent(file)) << std::string(plain->GetFileName(file).begin(),
                                                                   plain->GetFileName(file).end());
}

// A name is stored whole or refused before the card is touched: the card's
// record holds 80 bytes of UTF-8, 40 characters on a Starcos 3.0 card.
TEST_F(TarnelSimulatedCardTest, AFileNameTheCardCannotHoldIsRefused)
{
    const struct {
        int type;
        std::wstring name;
        bool stored;
    } cases[] = {
        {2, std::wstring(80, L'a'), true},
        {2, std::wstring(81, L'a'), false},
        {2, std::wstring(300, L'a'), false},
        {2, std::wstring(40, L'\u00e9'), true},  // two bytes each
        {2, std::wstring(41, L'\u00e9'), false},
        {1, std::wstring(40, L'a'), true},
        {1, std::wstring(41, L'a'), false},
    };
    for (const auto& c : cases) {
        profiletest::TestPair card = profiletest::MakePair(c.type, profiletest::Image(c.type));
        Open(card);
        {
            Card tokenCard(reader_);
            auto* plain = tokenCard.GetOrCreateExtension<FileStorage>();
            ASSERT_NE(plain, nullptr);
            const size_t before = plain->ListFiles(true).size();
            const long commands = Commands(card);
            try {
                const Extensions::FileStorage::FileHandle file =
                    plain->StoreFile(c.name, qelstd::QelArray<unsigned char>{1});
                EXPECT_TRUE(c.stored) << c.type << "/" << c.name.size();
                EXPECT_EQ(plain->GetFileName(file), c.name);
                EXPECT_EQ(Names(*plain, plain->ListFiles(true)).count(c.name), 1u) << "read back whole";
            } catch (const Exceptions::InvalidArgument& e) {
                EXPECT_FALSE(c.stored) << c.type << "/" << c.name.size();
                EXPECT_EQ(e.GetParameterName(), L"name");
                EXPECT_EQ(Commands(card), commands) << "the card is not touched";
                EXPECT_EQ(plain->ListFiles(true).size(), before);
            }
        }
        module_.reset();
        TearDown();
    }
}
