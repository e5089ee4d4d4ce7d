// The card's PIN operations and key grouping on softhsm2 tokens, checked
// with pkcs11-tool where another program must see the result.
#include "ScriptedPinDialog.h"
#include "SoftHsmTokens.h"
#include "testsupport/SoftHsm.h"

#include "certmgr/Card.h"
#include "certmgr/Exceptions.h"
#include "certmgr/ModuleList.h"
#include "certmgr/Object.h"
#include "certmgr/Reader.h"
#include "certmgr/TextConversions.h"
#include "certmgr/extensions/CertReqStorage.h"
#include "certmgr/extensions/starcos/WinlogonCertSetter.h"

#include <gtest/gtest.h>
#include <openssl/x509.h>

#include <algorithm>
#include <fstream>
#include <iterator>
#include <memory>
#include <typeindex>
#include <vector>

using namespace QelCertMgrc;

namespace {

std::wstring Wide(const std::string& text) { return MultiByte2WideChar(text, "UTF-8"); }

// pkcs11-tool's answer and exit status on the given token.
std::string Tool(const std::string& label, const std::string& arguments)
{
    return SoftHsm::Run(std::string("pkcs11-tool --module ") + SoftHsm::kModule + " --token-label '" + label + "' " +
                        arguments + " 2>&1; echo \"rc=$?\"");
}

qelstd::QelArray<unsigned char> ReadFile(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    std::vector<unsigned char> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    return qelstd::QelArray<unsigned char>(bytes.data(), bytes.size());
}

qelstd::QelArray<unsigned char> SubjectOf(const qelstd::QelArray<unsigned char>& der)
{
    const unsigned char* p = der.data();
    std::unique_ptr<X509, void (*)(X509*)> certificate(d2i_X509(nullptr, &p, der.size()), X509_free);
    unsigned char* out = nullptr;
    int length = certificate ? i2d_X509_NAME(X509_get_subject_name(certificate.get()), &out) : 0;
    qelstd::QelArray<unsigned char> subject(out, length > 0 ? length : 0);
    OPENSSL_free(out);
    return subject;
}

// The request storage of a card that keeps requests beside its keys (a
// softhsm2 token has none): two requests, the key of the first on the token
// under a CKA_ID, none for the second.
class RequestsBesideKeys : public Extensions::CertReqStorage, public Extensions::Extension<Card> {
public:
    RequestsBesideKeys(Card* card, unsigned char keyId) : Extension<Card>(card), keyId_(keyId) {}
    qelstd::QelVector<Handle> List(bool) override { return {Handle{nullptr, &keyed}, Handle{nullptr, &keyless}}; }
    std::wstring GetName(const Handle& request) override { return *static_cast<std::wstring*>(request.record); }
    qelstd::QelArray<unsigned char> Read(const Handle&) override { return {}; }
    Handle Create(const std::wstring&, const qelstd::QelArray<unsigned char>&) override { return {}; }
    void Delete(const qelstd::QelVector<Handle>&) override {}
    uint32_t GetContainerId(const Handle&) override { return 0; }
    PublicKey* GetPublicKey(const Handle& request) override
    {
        if (request.record != &keyed)
            return nullptr;
        EnumAttribute<ObjectClass::Class> publicKey(CKA_CLASS, ObjectClass::Class::PublicKey);
        ByteArrayAttribute id(CKA_ID, qelstd::QelArray<unsigned char>(&keyId_, 1));
        qelstd::QelVector<Object*> found =
            GetTarget()->FindObjects(qelstd::QelVector<const AttributeBase*>{&publicKey, &id});
        std::vector<std::unique_ptr<Object>> owned(found.begin(), found.end());
        if (owned.size() != 1 || !dynamic_cast<PublicKey*>(owned[0].get()))
            return nullptr;
        return static_cast<PublicKey*>(owned[0].release());
    }

    std::wstring keyed = L"keyed";
    std::wstring keyless = L"keyless";

private:
    unsigned char keyId_;
};

class CardSoftHsmTest : public ::testing::Test {
protected:
    static void TearDownTestSuite() { SoftHsmTokens::RemoveAll(); }

    // A token of its own for each test, so tests pass alone and in any order.
    void SetUp() override
    {
        label_ = ::testing::UnitTest::GetInstance()->current_test_info()->name();
        label_ = label_.substr(0, 32);
        SoftHsm::InitToken(label_);
        modules_.LoadModule(Wide(SoftHsm::kModule));
        for (Reader* reader : modules_.GetReaders(true, false)) {
            if (reader->GetTokenInfo().label == Wide(label_))
                reader_ = reader;
        }
        ASSERT_NE(reader_, nullptr);
        card_ = Card(reader_, true, &dialog_);
    }
    void TearDown() override { card_ = Card(); }

    CK_STATE State() { return card_.GetSession().GetSessionInfo().state; }

    std::string label_;
    ModuleList modules_;
    Reader* reader_ = nullptr;
    ScriptedPinDialog dialog_;
    Card card_;
};

} // namespace

TEST_F(CardSoftHsmTest, LoginWithTheDialogsPin)
{
    ScriptedPinDialog right(Wide(SoftHsm::kPin));
    card_.SetPINDialog(&right);
    card_.Login(CKU_USER);
    EXPECT_EQ(State(), static_cast<CK_STATE>(CKS_RW_USER_FUNCTIONS));
    ASSERT_EQ(right.shown.size(), 1u);
    EXPECT_EQ(right.shown[0], std::make_pair(int(DialogVerify), int(DialogUserPIN)));
    card_.Logout();

    ScriptedPinDialog wrong(L"9999");
    card_.SetPINDialog(&wrong);
    try {
        card_.Login(CKU_USER);
        FAIL();
    } catch (const Exceptions::NotAuthorized& e) {
        EXPECT_EQ(e.GetResultCode(), CKR_PIN_INCORRECT);
        EXPECT_EQ(e.GetPinKind(), Exceptions::NotAuthorized::UserPIN);
    }
    EXPECT_EQ(State(), static_cast<CK_STATE>(CKS_RW_PUBLIC_SESSION));

    ScriptedPinDialog cancel(Wide(SoftHsm::kPin), L"", false);
    card_.SetPINDialog(&cancel);
    EXPECT_THROW(card_.Login(CKU_USER), Exceptions::UserCancelled);
    EXPECT_EQ(State(), static_cast<CK_STATE>(CKS_RW_PUBLIC_SESSION));

    card_.SetPINDialog(nullptr);
    try {
        card_.Login(CKU_USER);
        FAIL();
    } catch (const Exceptions::InvalidOperation& e) {
        EXPECT_EQ(e.GetErrorMessage(), L"PinDialog not set");
    }
}

TEST_F(CardSoftHsmTest, ChangedUserPinOpensTheTokenForPkcs11Tool)
{
    ScriptedPinDialog user(Wide(SoftHsm::kPin));
    card_.SetPINDialog(&user);
    card_.Login(CKU_USER);
    ScriptedPinDialog change(Wide(SoftHsm::kPin), L"5678");
    card_.SetPINDialog(&change);
    card_.ChangePIN(CKU_USER);
    EXPECT_EQ(change.shown.at(0), std::make_pair(int(DialogChange), int(DialogUserPIN)));
    EXPECT_EQ(State(), static_cast<CK_STATE>(CKS_RW_PUBLIC_SESSION)) << "logged out before the change";

    std::string out = Tool(label_, "--login --pin 5678 -O");
    EXPECT_NE(out.find("rc=0"), std::string::npos) << out;
    out = Tool(label_, std::string("--login --pin ") + SoftHsm::kPin + " -O");
    EXPECT_EQ(out.find("rc=0"), std::string::npos) << "the old PIN is refused: " << out;
}

TEST_F(CardSoftHsmTest, SoPinChangeLogsInWithTheOldPinAndOutAgain)
{
    ScriptedPinDialog wrongOld(L"00000000", L"87654321");
    card_.SetPINDialog(&wrongOld);
    try {
        card_.ChangePIN(CKU_SO);
        FAIL();
    } catch (const Exceptions::NotAuthorized& e) {
        EXPECT_EQ(e.GetPinKind(), Exceptions::NotAuthorized::SOPIN);
    }
    ScriptedPinDialog change(L"12345678", L"87654321");
    card_.SetPINDialog(&change);
    card_.ChangePIN(CKU_SO);
    EXPECT_EQ(State(), static_cast<CK_STATE>(CKS_RW_PUBLIC_SESSION));
    card_.GetSession().Login(CKU_SO, L"87654321");
    card_.Logout();
}

TEST_F(CardSoftHsmTest, UnblockSetsANewUserPinUnderTheSoPin)
{
    ScriptedPinDialog unblock(L"12345678", L"2468");
    card_.SetPINDialog(&unblock);
    card_.UnlockPIN();
    ASSERT_EQ(unblock.shown.size(), 1u);
    EXPECT_EQ(unblock.shown[0], std::make_pair(int(DialogUnblock), int(DialogUserPIN)));
    EXPECT_EQ(State(), static_cast<CK_STATE>(CKS_RW_PUBLIC_SESSION)) << "the SO is logged out";
    std::string out = Tool(label_, "--login --pin 2468 -O");
    EXPECT_NE(out.find("rc=0"), std::string::npos) << out;

    ScriptedPinDialog wrongPuk(L"00000000", L"1357");
    card_.SetPINDialog(&wrongPuk);
    try {
        card_.UnlockPIN();
        FAIL();
    } catch (const Exceptions::NotAuthorized& e) {
        EXPECT_EQ(e.GetPinKind(), Exceptions::NotAuthorized::SOPIN);
    }
}

TEST_F(CardSoftHsmTest, AnInitialisedTokenIsNotInitialisedAgain)
{
    try {
        card_.InitCard(L"again");
        FAIL();
    } catch (const Exceptions::InvalidOperation& e) {
        EXPECT_EQ(e.GetErrorMessage(), L"Card already initialized");
    }
    EXPECT_TRUE(dialog_.shown.empty());
}

TEST_F(CardSoftHsmTest, ReadOnlySessionsRefusePinChanges)
{
    card_ = Card(reader_, false, &dialog_);
    for (int unblock = 0; unblock < 2; ++unblock) {
        try {
            unblock ? card_.UnlockPIN() : card_.ChangePIN(CKU_USER);
            FAIL();
        } catch (const Exceptions::InvalidCardOperation& e) {
            EXPECT_EQ(e.GetResultCode(), CKR_SESSION_READ_ONLY);
        }
    }
    EXPECT_TRUE(dialog_.shown.empty());
}

TEST_F(CardSoftHsmTest, KeysCertificatesAndLinkedCertificatesGroup)
{
    const std::string dir = SoftHsm::Folder();
    std::ofstream(dir + "/link.cnf") << "[req]\ndistinguished_name = dn\nprompt = no\nx509_extensions = ext\n"
                                        "[dn]\nCN = linked\n[ext]\n1.3.6.1.4.1.58213.4.7 = ASN1:SEQUENCE:interconn\n"
                                        "[interconn]\nid = UTF8String:PAIR-1\ncount = INTEGER:2\n"
                                        "master = BOOLEAN:TRUE\nproduct = UTF8String:Tarnel\n";
    auto make = [&](const std::string& name, bool linked) {
        SoftHsm::Run("openssl req -x509 -newkey ec -pkeyopt ec_paramgen_curve:P-256 -nodes -subj /CN=" + name +
                     " -keyout '" + dir + "/" + name + ".key' -outform DER -out '" + dir + "/" + name + ".der'" +
                     (linked ? " -config '" + dir + "/link.cnf'" : "") +
                     " 2>&1");
        SoftHsm::Run("openssl pkey -in '" + dir + "/" + name + ".key' -pubout -outform DER -out '" + dir + "/" +
                     name + ".pub'");
        return ReadFile(dir + "/" + name + ".der");
    };
    ScriptedPinDialog user(Wide(SoftHsm::kPin));
    card_.SetPINDialog(&user);
    card_.Login(CKU_USER);
    auto store = [&](const qelstd::QelArray<unsigned char>& der, unsigned char id) {
        ASSERT_FALSE(der.empty());
        X509Certificate certificate;
        certificate.Token.SetValue(true);
        certificate.Private.SetValue(false);
        certificate.CertificateType.SetValue(CertificateType::Type::X509);
        certificate.CertificateCategory.SetValue(CertificateCategory::Category::TokenUser);
        certificate.Subject.SetValue(SubjectOf(der));
        certificate.Id.SetValue(qelstd::QelArray<unsigned char>(&id, 1));
        certificate.Value.SetValue(der);
        card_.CreateObject(certificate, nullptr);
    };
    // Same id: one group. Different ids, same interconnection id: one group,
    // and a key with the second id joins it. A key alone: its own group.
    store(make("a1", false), 1);
    store(make("a2", false), 1);
    store(make("b1", true), 2);
    store(make("b2", true), 3);
    ASSERT_NE(Tool(label_, std::string("--login --pin ") + SoftHsm::kPin + " --write-object '" + dir +
                               "/b2.pub' --type pubkey --id 03 --label b2")
                  .find("rc=0"),
              std::string::npos);
    ASSERT_NE(Tool(label_, std::string("--login --pin ") + SoftHsm::kPin + " --write-object '" + dir +
                               "/a1.pub' --type pubkey --id 04 --label lone")
                  .find("rc=0"),
              std::string::npos);

    using C = ObjectClass::Class;
    using Group = std::pair<std::vector<std::pair<C, unsigned char>>, std::vector<std::wstring>>;
    // Each group's objects as (class, CKA_ID) and its requests' names; the
    // token searches in an order of its own, so all sorted.
    auto groupsOfTheCard = [this] {
        qelstd::QelVector<KeyCertGroup*> groups = card_.GetKeyCertGroups();
        std::vector<std::unique_ptr<KeyCertGroup>> owned(groups.begin(), groups.end());
        std::vector<Group> seen;
        for (const auto& group : owned) {
            seen.emplace_back();
            for (Object* object : group->objects) {
                const ByteArrayAttribute& id = dynamic_cast<X509Certificate*>(object)
                                                   ? dynamic_cast<X509Certificate*>(object)->Id
                                                   : dynamic_cast<KeyObject*>(object)->Id;
                seen.back().first.push_back({object->Class.GetValue(), id.GetValue().at(0)});
            }
            for (const auto& request : group->requests)
                seen.back().second.push_back(*static_cast<std::wstring*>(request.record));
            std::sort(seen.back().first.begin(), seen.back().first.end());
        }
        std::sort(seen.begin(), seen.end());
        return seen;
    };
    const std::vector<Group> expected = {
        {{{C::Certificate, 1}, {C::Certificate, 1}}, {}},
        {{{C::Certificate, 2}, {C::Certificate, 3}, {C::PublicKey, 3}}, {}},
        {{{C::PublicKey, 4}}, {}},
    };
    EXPECT_EQ(groupsOfTheCard(), expected);

    // With a request storage: a request joins the group of its key's
    // CKA_ID; one without a key on the card is a group of its own.
    auto* requests = new RequestsBesideKeys(&card_, 3);
    card_.GetExtensionList().emplace_back(std::type_index(typeid(Extensions::CertReqStorage)), requests);
    const std::vector<Group> withRequests = {
        {{}, {L"keyless"}},
        {{{C::Certificate, 1}, {C::Certificate, 1}}, {}},
        {{{C::Certificate, 2}, {C::Certificate, 3}, {C::PublicKey, 3}}, {L"keyed"}},
        {{{C::PublicKey, 4}}, {}},
    };
    EXPECT_EQ(groupsOfTheCard(), withRequests);
}


// Another maker's token has no logon mark: get-or-create gives no setter
// (the card manager then calls the card unsupported), and constructing one
// outright is refused as not applying to the card, never as a card error.
TEST_F(CardSoftHsmTest, AnotherMakersTokenHasNoWinlogonSetter)
{
    using Extensions::Starcos::WinlogonCertSetter;
    EXPECT_EQ(card_.GetOrCreateExtension<WinlogonCertSetter>(), nullptr);
    EXPECT_EQ(card_.GetOrCreateExtension<WinlogonCertSetter>(), nullptr) << "asked again";
    try {
        WinlogonCertSetter setter(&card_);
        FAIL() << "constructed";
    } catch (const Exceptions::InvalidArgument& e) {
        EXPECT_EQ(e.GetErrorMessage(), L"card doesn't support Winlogon containers");
    }
}
