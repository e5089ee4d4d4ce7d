// "GetContainer", "GetPubKeyHashContainer", "DeleteKeys" and "DeleteCerts"
// through QelPKI2_ProcessJSON on softhsm2 tokens; pkcs11-tool and openssl
// check what stays on the token.
#include "JsonHost.h"
#include "PinTypist.h"
#include "SoftHsmTokens.h"

#include "pki2/GlobalOpts.h"
#include "pki2/IProvider.h"
#include "pki2/ProviderManager.h"
#include "pki2/QelPKI2_GUI.h"
#include "pki2/Dialogs.h"
#include "pki2/Utils.h"

#include <testsupport/OpenSslCli.h>
#include <testsupport/SoftHsm.h>

#include <certmgr/Pkcs11.h>

#include <gtest/gtest.h>
#include <openssl/x509.h>

#include <wx/listctrl.h>

#include <dlfcn.h>
#include <cstring>

#include <fstream>
#include <sstream>

using namespace QelPKI2Lib;

namespace {

// The label is quoted for the shell, the other arguments are passed as they are. The login is what
// makes private keys show up in a listing.
std::string Tool(const std::string& label, const std::string& arguments)
{
    return SoftHsm::Run(SoftHsm::ToolPrefix() + "pkcs11-tool --module " + SoftHsm::kModule + " --token-label '" +
                        label + "' --login --pin 1234 " + arguments + " 2>&1");
}

// "Keys" holds the key pairs alpha, beta and gamma; "Certs" the keys of
// the tests that make certificates. Every login types its PIN into the
// library's dialog.
void PutKeyPairs()
{
    // "Listed" is a token of its own because ContainerByIndex counts its containers, while other
    // tests add or delete keys on "Keys" and "Certs".
    Tool("Listed", "--keypairgen --key-type rsa:2048 --id 11 --label one");
    Tool("Listed", "--keypairgen --key-type rsa:2048 --id 12 --label two");
    int id = 1;
    // The IDs are hex strings of one byte: alpha gets 01, beta 02 and gamma 03.
    for (const char* label : {"alpha", "beta", "gamma"})
        Tool("Keys", "--keypairgen --key-type rsa:2048 --id 0" + std::to_string(id++) + " --label " + label);
}
::testing::Environment* const g_xvfb = ::testing::AddGlobalTestEnvironment(new TestSupport::XvfbEnvironment);
::testing::Environment* const g_tokens =
    ::testing::AddGlobalTestEnvironment(new PKI2Test::SoftHsmTokens({"Keys", "Certs", "Listed"}, PutKeyPairs));

// A certificate the token refuses to destroy (CKA_DESTROYABLE false),
// written through softhsm2's own functions; the provider's sessions stay.
void PutUndeletableCertificate(const std::string& label, const TestSupport::Bytes& der)
{
    // dlopen gives back the same instance of a module that is already loaded in the process, so
    // this code and the provider share one Cryptoki state.
    void* module = dlopen(SoftHsm::kModule, RTLD_NOW);
    ASSERT_NE(module, nullptr);
    auto getList = reinterpret_cast<CK_RV (*)(CK_FUNCTION_LIST_PTR_PTR)>(dlsym(module, "C_GetFunctionList"));
    CK_FUNCTION_LIST_PTR f = nullptr;
    ASSERT_EQ(getList(&f), static_cast<CK_RV>(CKR_OK));
    const CK_RV initialised = f->C_Initialize(nullptr);
    // The provider may have initialised the module before. For the same reason there is no
    // C_Finalize at the end: it would end the provider's sessions as well.
    ASSERT_TRUE(initialised == CKR_OK || initialised == CKR_CRYPTOKI_ALREADY_INITIALIZED);
    CK_ULONG count = 0;
    // The first call, with a null list, only asks for the number of slots; the second fills the
    // vector. CK_TRUE leaves out slots without a token.
    ASSERT_EQ(f->C_GetSlotList(CK_TRUE, nullptr, &count), static_cast<CK_RV>(CKR_OK));
    std::vector<CK_SLOT_ID> slots(count);
    ASSERT_EQ(f->C_GetSlotList(CK_TRUE, slots.data(), &count), static_cast<CK_RV>(CKR_OK));
    CK_SESSION_HANDLE session = 0;
    for (CK_SLOT_ID slot : slots) {
        CK_TOKEN_INFO info;
        ASSERT_EQ(f->C_GetTokenInfo(slot, &info), static_cast<CK_RV>(CKR_OK));
        // The token label is a field of 32 characters, padded with blanks and without a
        // terminating zero, so its length is given explicitly. For "Certs" the last non-blank is
        // at 4 and the erase starts at 5; for an all-blank label npos + 1 is 0 and the string
        // becomes empty.
        std::string tokenLabel(reinterpret_cast<const char*>(info.label), sizeof info.label);
        tokenLabel.erase(tokenLabel.find_last_not_of(' ') + 1);
        if (tokenLabel == label) {
            // Creating a token object needs a read-write session.
            ASSERT_EQ(f->C_OpenSession(slot, CKF_SERIAL_SESSION | CKF_RW_SESSION, nullptr, nullptr, &session),
                      static_cast<CK_RV>(CKR_OK));
        }
    }
    // Zero is never a valid session handle, so it still means here that no token has the label.
    ASSERT_NE(session, 0u);
    // Login state is shared by all sessions an application has on a token. CKR_OK therefore
    // requires that the provider is not logged in to this token at this moment.
    ASSERT_EQ(f->C_Login(session, CKU_USER, reinterpret_cast<CK_UTF8CHAR_PTR>(const_cast<char*>(SoftHsm::kPin)),
                         std::strlen(SoftHsm::kPin)),
              static_cast<CK_RV>(CKR_OK));
    // d2i_X509 moves the pointer it is given, so it gets a copy and der.data() stays usable for
    // CKA_VALUE.
    const unsigned char* in = der.data();
    X509* parsed = d2i_X509(nullptr, &in, static_cast<long>(der.size()));
    ASSERT_NE(parsed, nullptr);
    unsigned char* subject = nullptr;
    // Given a null pointer, i2d_X509_NAME allocates the buffer itself; it has to live until
    // C_CreateObject has read it and is then released with OPENSSL_free.
    const int subjectLength = i2d_X509_NAME(X509_get_subject_name(parsed), &subject);
    CK_OBJECT_CLASS klass = CKO_CERTIFICATE;
    CK_CERTIFICATE_TYPE type = CKC_X_509;
    CK_BBOOL yes = CK_TRUE, no = CK_FALSE;
    // Differs from the IDs that PutKeyPairs and KeyWithCertificate hand out, so the certificate is
    // not tied to a key pair.
    unsigned char id[] = {0x7E};
    // CKA_TOKEN keeps the object after the session is closed; a session object would vanish with
    // C_CloseSession. CKA_DESTROYABLE set to false is what makes a later deletion fail.
    CK_ATTRIBUTE attributes[] = {
        {CKA_CLASS, &klass, sizeof klass},
        {CKA_CERTIFICATE_TYPE, &type, sizeof type},
        {CKA_TOKEN, &yes, sizeof yes},
        {CKA_DESTROYABLE, &no, sizeof no},
        {CKA_ID, id, sizeof id},
        {CKA_SUBJECT, subject, static_cast<CK_ULONG>(subjectLength)},
        {CKA_VALUE, const_cast<unsigned char*>(der.data()), static_cast<CK_ULONG>(der.size())},
    };
    CK_OBJECT_HANDLE object = 0;
    // EXPECT, so that the buffers are freed and the session is closed even when the token refuses
    // the object.
    EXPECT_EQ(f->C_CreateObject(session, attributes, sizeof attributes / sizeof attributes[0], &object),
              static_cast<CK_RV>(CKR_OK));
    OPENSSL_free(subject);
    X509_free(parsed);
    // Logging out ends the login for the whole application on this token, which leaves it as
    // C_Login found it.
    f->C_Logout(session);
    f->C_CloseSession(session);
}

// The directory, the root certificate and the provider are made once for the suite, and the tokens
// keep their content between tests. Each test therefore works with key names of its own or with a
// token that no other test changes.
class JsonKeysTest : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        s_dir = new TestSupport::TempDir();
        for (const std::shared_ptr<IProvider>& provider : ProviderManager::GetInstance().EnumerateProviders())
            if (provider->GetProviderType() == IProvider::Pkcs11)
                s_provider = provider.get();
        ASSERT_NE(s_provider, nullptr);
        // The root signs the certificates KeyWithCertificate makes. -nodes leaves its key
        // unencrypted, so openssl asks for no passphrase.
        ASSERT_TRUE(TestSupport::OpenSsl(*s_dir, {"req", "-x509", "-newkey", "rsa:2048", "-nodes", "-keyout",
                                                  "root.key", "-out", "root.pem", "-subj", "/CN=Key Root", "-days",
                                                  "30"}));
        TestSupport::WriteText((*s_dir) / "ext.cnf", "[leaf]\nsubjectKeyIdentifier=hash\n");
    }
    static void TearDownTestSuite()
    {
        delete s_dir;
        s_dir = nullptr;
    }
    // No card-choice dialog and no question before a container is deleted.
    static constexpr uint32_t kQuiet = GlobalOpts::NoChooseCardDialog | GlobalOpts::NoDeleteContainerQuestion;
    // The flags are added with OR, and TearDown removes just these two bits, so other GUI options
    // keep their values. TearDown runs after a failed test too, which also covers the test that
    // switches one of them itself.
    void SetUp() override
    {
        GlobalOpts::GetInstance().m_guiFlags |= kQuiet;
        m_typist = std::make_unique<PKI2Test::PinTypist>(SoftHsm::kPin);
    }
    void TearDown() override
    {
        m_typist.reset();
        GlobalOpts::GetInstance().m_guiFlags &= ~kQuiet;
    }

    // Translates a token label into the slot description that requests use as ReaderName; an
    // unknown label gives an empty string.
    static std::string Reader(const std::string& label)
    {
        for (const SoftHsm::ListedSlot& slot : SoftHsm::ListSlots())
            if (slot.label == label)
                return slot.description;
        return std::string();
    }
    static Json::Value In(const std::string& label)
    {
        Json::Value in;
        in["ProviderName"] = Utils::WideChar2String(s_provider->GetProviderName().c_str(), "UTF-8");
        in["ReaderName"] = Reader(label);
        return in;
    }
    // A key pair made on "Certs" by pkcs11-tool with a certificate of the
    // root beside it (same CKA_ID; PEM file `name`.pem).
    static void KeyWithCertificate(const std::string& name, const std::string& serial)
    {
        // The counter is static, so IDs do not repeat across tests. It starts at 64, the first
        // call makes the text "65", and pkcs11-tool reads that as the hex byte 0x65.
        static int id = 0x40;
        const std::string hexId = std::to_string(++id);
        const std::string base = (*s_dir) / name;
        Tool("Certs", "--keypairgen --key-type rsa:2048 --id " + hexId + " --label " + name);
        Tool("Certs", "--read-object --type pubkey --id " + hexId + " -o " + base + ".pub.der");
        // The token exports the public key as DER; this makes the file that -force_pubkey reads
        // below.
        ASSERT_TRUE(TestSupport::OpenSsl(*s_dir, {"pkey", "-pubin", "-inform", "DER", "-in", name + ".pub.der",
                                                  "-out", name + ".pub"}));
        ASSERT_TRUE(TestSupport::OpenSsl(*s_dir, {"req", "-new", "-key", "root.key", "-subj", "/CN=" + name, "-out",
                                                  name + ".csr"}));
        ASSERT_TRUE(TestSupport::OpenSsl(*s_dir, {"x509", "-req", "-in", name + ".csr", "-force_pubkey",
                                                  name + ".pub", "-CA", "root.pem", "-CAkey", "root.key",
                                                  "-set_serial", serial, "-days", "30", "-extfile", "ext.cnf",
                                                  "-extensions", "leaf", "-out", name + ".pem"}));
        ASSERT_TRUE(TestSupport::OpenSsl(*s_dir, {"x509", "-in", name + ".pem", "-outform", "DER", "-out",
                                                  name + ".der"}));
        // The DER file goes in under the ID of the key pair, which is what ties certificate and
        // key together on the token.
        Tool("Certs", "--write-object " + base + ".der --type cert --id " + hexId);
    }

    // Held by pointer so that SetUp and TearDown decide how long it lives, rather than the
    // fixture's constructor and destructor.
    std::unique_ptr<PKI2Test::PinTypist> m_typist;
    static TestSupport::TempDir* s_dir;
    static IProvider* s_provider;
};

TestSupport::TempDir* JsonKeysTest::s_dir = nullptr;
IProvider* JsonKeysTest::s_provider = nullptr;

TEST_F(JsonKeysTest, ContainerByIndex)
{
    Json::Value in = In("Listed");
    // A set, because the test does not rely on which container comes first. Two names in it also
    // prove that the two indexes gave different containers.
    std::set<std::string> names;
    for (unsigned index : {0u, 1u}) {
        in["Index"] = index;
        const JsonAnswer answer = CallJson("GetContainer", in);
        ASSERT_EQ(answer.result, 0) << answer.error;
        names.insert(answer.reply["ContainerName"].asString());
    }
    EXPECT_EQ(names, (std::set<std::string>{"one", "two"}));
    // One past the last container is not an error: the result is 0 with an empty object, so a
    // caller can count upwards until no name comes back.
    in["Index"] = 2;
    const JsonAnswer beyond = CallJson("GetContainer", in);
    EXPECT_EQ(beyond.result, 0) << beyond.error;
    EXPECT_EQ(beyond.reply, Json::Value(Json::objectValue));

    // The first case also names an unknown provider, yet the type error is what comes back:
    // members are checked before the provider is looked up.
    const struct {
        Json::Value in;
        std::string error;
    } cases[] = {
        {Js(R"({"Index": -1, "ProviderName": "x"})"),
         "ProcessJSON: Unexpected type [int] of member [Index], expected type [uint]"},
        {Js(R"({"ProviderName": "x"})"), "ProcessJSON: Missing member [Index]"},
        {Js(R"({"Index": 0})"), "ProcessJSON: Missing member [ProviderName]"},
        {Js(R"({"Index": 0, "ProviderName": "Nope"})"), "ProcessJSON::GetContainer: Failed to get provider [Nope]"},
        {Js("{}"), "ProcessJSON: Missing member [IN]"},
    };
    for (const auto& c : cases) {
        const JsonAnswer answer = CallJson("GetContainer", c.in);
        EXPECT_EQ(answer.result, 1) << c.error;
        EXPECT_EQ(answer.error, c.error);
    }
}

TEST_F(JsonKeysTest, DeleteKeysGoesOnPastAMissingKey)
{
    Json::Value in = In("Keys");
    in["ContainerName"].append("gamma");
    in["ContainerName"].append("no such key");
    // The call below succeeds and its error text is still compared, so a text left by an earlier
    // request has to go first.
    ClearJsonError();
    const JsonAnswer answer = CallJson("DeleteKeys", in);
    // A key that is not found does not fail the request; only the last error tells of it.
    EXPECT_EQ(answer.result, 0);
    EXPECT_EQ(answer.reply, Json::Value(Json::objectValue));
    EXPECT_EQ(answer.error, "ProcessJSON::DeleteKeys: Failed to get key for provider [" +
                                in["ProviderName"].asString() + "] and container [no such key]");
    const std::string listed = Tool("Keys", "--list-objects --type privkey");
    EXPECT_EQ(listed.find("gamma"), std::string::npos) << listed;
    EXPECT_NE(listed.find("alpha"), std::string::npos) << listed;

    // An object element: the keys before it are gone, the check names it.
    Json::Value mixed = In("Keys");
    // Elements are checked one at a time as they are reached, and nothing is rolled back: beta is
    // deleted, the object stops the request, and alpha stays.
    mixed["ContainerName"] = Js(R"(["beta", {}, "alpha"])");
    const JsonAnswer refused = CallJson("DeleteKeys", mixed);
    EXPECT_EQ(refused.result, 1);
    EXPECT_EQ(refused.error, "ProcessJSON: Unexpected type [object] of member inside [ContainerName], expected type [string]");
    const std::string after = Tool("Keys", "--list-objects --type privkey");
    EXPECT_EQ(after.find("beta"), std::string::npos) << after;
    EXPECT_NE(after.find("alpha"), std::string::npos) << after;

    Json::Value empty = In("Keys");
    // An empty array is treated like an absent member.
    empty["ContainerName"] = Json::Value(Json::arrayValue);
    EXPECT_EQ(CallJson("DeleteKeys", empty).error, "ProcessJSON: Missing member [ContainerName]");
}

TEST_F(JsonKeysTest, PublicKeyHashIsTheSubjectKeyIdentifier)
{
    // Serial 0x11 is 17 in decimal, so the "11" expected for SN_HEX shows hexadecimal digits
    // without a prefix.
    KeyWithCertificate("hashed", "0x11");
    Json::Value in = In("Certs");
    in["ContainerName"] = "hashed";
    in["Property"].append("SN_HEX");
    const JsonAnswer answer = CallJson("GetPubKeyHashContainer", in);
    ASSERT_EQ(answer.result, 0) << answer.error;
    ASSERT_EQ(answer.reply["Hashes"].size(), 1u) << answer.reply;
    const Json::Value& element = answer.reply["Hashes"][0];
    const std::string skid = SoftHsm::Run("openssl x509 -in " + (*s_dir) / "hashed.pem" +
                                          " -noout -ext subjectKeyIdentifier | tail -1 | tr -d ' :\\n'");
    // A SHA-1 identifier has 20 bytes, so 40 hex digits. An empty or failed openssl output stops
    // here instead of being compared with the reply.
    ASSERT_EQ(skid.size(), 40u) << skid;
    EXPECT_EQ(element["Hash"].asString(), skid);
    EXPECT_EQ(element["X509PEM"].asString(), ReadText((*s_dir) / "hashed.pem"));
    EXPECT_EQ(element["Property"]["SN_HEX"].asString(), "11");

    // KeySpec 0 has to find the same key as leaving the member out. With Property removed, the
    // reply must not carry that member either.
    in["KeySpec"] = 0;
    in.removeMember("Property");
    const JsonAnswer zero = CallJson("GetPubKeyHashContainer", in);
    ASSERT_EQ(zero.result, 0) << zero.error;
    EXPECT_EQ(zero.reply["Hashes"][0]["Hash"], element["Hash"]);
    EXPECT_FALSE(zero.reply["Hashes"][0].isMember("Property"));

    // The member was removed above, so this starts a new array holding only the unknown name, and
    // that fails the whole request.
    in["Property"].append("FOO");
    EXPECT_EQ(CallJson("GetPubKeyHashContainer", in).error,
              "ProcessJSON::GetPubKeyHashContainer: Failed to get properties");
    // The unknown property is still in the request, but without a key there is nothing to read it
    // from, so the answer is success with an empty object.
    in["ContainerName"] = "no such key";
    const JsonAnswer none = CallJson("GetPubKeyHashContainer", in);
    EXPECT_EQ(none.result, 0);
    EXPECT_EQ(none.reply, Json::Value(Json::objectValue));
}

TEST_F(JsonKeysTest, DeleteCertsRemovesHeldAndPassesOverUnknown)
{
    KeyWithCertificate("first", "21");
    KeyWithCertificate("second", "22");
    KeyWithCertificate("third", "23");
    // Asks the token again at every call, so each check sees the state after the latest request.
    const auto listed = [] { return Tool("Certs", "--list-objects --type cert"); };
    // Makes sure the certificate was there at all; otherwise its absence after the deletion would
    // prove nothing.
    ASSERT_NE(listed().find("DN: CN=first"), std::string::npos) << listed();

    Json::Value in = In("Certs");
    in["X509PEM"].append(ReadText((*s_dir) / "first.pem"));
    // The root certificate was never written to the token, so it is the unknown one that must not
    // fail the request.
    in["X509PEM"].append(ReadText((*s_dir) / "root.pem"));
    const JsonAnswer answer = CallJson("DeleteCerts", in);
    EXPECT_EQ(answer.result, 0) << answer.error;
    EXPECT_EQ(answer.reply, Json::Value(Json::objectValue));
    EXPECT_EQ(listed().find("DN: CN=first"), std::string::npos) << listed();
    EXPECT_NE(listed().find("DN: CN=second"), std::string::npos) << listed();

    // PEM, object, PEM: the first goes, the type check stops before the third.
    Json::Value mixed = In("Certs");
    mixed["X509PEM"].append(ReadText((*s_dir) / "second.pem"));
    mixed["X509PEM"].append(Json::Value(Json::objectValue));
    mixed["X509PEM"].append(ReadText((*s_dir) / "third.pem"));
    const JsonAnswer refused = CallJson("DeleteCerts", mixed);
    EXPECT_EQ(refused.result, 1);
    EXPECT_EQ(refused.error, "ProcessJSON: Unexpected type [object] of member inside [X509PEM], expected type [string]");
    EXPECT_EQ(listed().find("DN: CN=second"), std::string::npos) << listed();
    EXPECT_NE(listed().find("DN: CN=third"), std::string::npos) << listed();

    // The last case lacks X509PEM as well, but the unsupported member is reported first. In the
    // third, the provider is looked up before the text "x" is treated as a certificate.
    const struct {
        const char* in;
        std::string error;
    } cases[] = {
        {R"({"X509PEM": ["x"]})", "ProcessJSON: Missing member [ProviderName]"},
        {R"({"ProviderName": "x", "X509PEM": []})", "ProcessJSON: Missing member [X509PEM]"},
        {R"({"ProviderName": "Nope", "X509PEM": ["x"]})", "ProcessJSON::DeleteCerts: Failed to get provider [Nope]"},
        {R"({"ProviderName": "x", "Foo": 1})", "ProcessJSON: Unsupported member [Foo]"},
    };
    for (const auto& c : cases) {
        const JsonAnswer answer = CallJson("DeleteCerts", Js(c.in));
        EXPECT_EQ(answer.result, 1) << c.in;
        EXPECT_EQ(answer.error, c.error) << c.in;
    }
}

} // namespace

namespace {

TEST_F(JsonKeysTest, RefusedRemovalIsPassedOverAndNamedInTheLastError)
{
    KeyWithCertificate("kept", "0x31");
    KeyWithCertificate("removed", "0x32");
    // The token's own copy of "kept" cannot be destroyed; the provider's
    // object of it goes first.
    const auto listed = [] { return Tool("Certs", "--list-objects --type cert"); };
    // Deletes the ordinary copy, so that the one written next is the only "kept" on the token and
    // the later listing can mean no other.
    Json::Value first = In("Certs");
    first["X509PEM"].append(ReadText((*s_dir) / "kept.pem"));
    ASSERT_EQ(CallJson("DeleteCerts", first).result, 0);
    ASSERT_EQ(listed().find("DN: CN=kept"), std::string::npos) << listed();
    PutUndeletableCertificate("Certs", TestSupport::ReadFileBytes((*s_dir) / "kept.der"));
    // A failed ASSERT in PutUndeletableCertificate returns only from that function, so the test
    // checks for itself that the certificate arrived.
    ASSERT_NE(listed().find("DN: CN=kept"), std::string::npos) << listed();

    ClearJsonError();
    Json::Value in = In("Certs");
    in["X509PEM"].append(ReadText((*s_dir) / "kept.pem"));
    in["X509PEM"].append(ReadText((*s_dir) / "removed.pem"));
    const JsonAnswer answer = CallJson("DeleteCerts", in);
    EXPECT_EQ(answer.result, 0) << answer.error;
    EXPECT_EQ(answer.reply, Json::Value(Json::objectValue));
    // The number in brackets is the position in X509PEM, here 0 for "kept". Only the start is
    // compared, which leaves the wording of the reason open.
    EXPECT_EQ(answer.error.rfind("ProcessJSON::DeleteCerts: Failed to delete certificate [0]: ", 0), 0u)
        << answer.error;
    EXPECT_NE(listed().find("DN: CN=kept"), std::string::npos) << listed();
    // The second certificate goes although the first was refused: a failed removal does not end
    // the loop.
    EXPECT_EQ(listed().find("DN: CN=removed"), std::string::npos) << listed();
}

} // namespace

namespace {

TEST_F(JsonKeysTest, CardChoiceDialogUnlessTheFirstIsTaken)
{
    // SetUp switched the dialog off; this test needs it.
    GlobalOpts::GetInstance().m_guiFlags &= ~GlobalOpts::NoChooseCardDialog;
    Json::Value in;
    in["ProviderName"] = Utils::WideChar2String(s_provider->GetProviderName().c_str(), "UTF-8");
    // The request does not return while the dialog is open, so it runs on a second thread and this
    // one operates the dialog. The lambda holds a reference to the input, which must stay
    // unchanged until the answer is there.
    auto chosen = std::async(std::launch::async, [&] { return CallJson("GetPresentCard", in); });
    wxModalWindow* dialog = PKI2Test::WaitForDialog();
    ASSERT_NE(dialog, nullptr);
    // wxWidgets windows may only be touched on the GUI thread, so the title is read through OnGui
    // and handed back as a value.
    EXPECT_EQ(PKI2Test::OnGui([&] { return dialog->GetTitle(); }), "Choose a card");
    const std::string wanted = Reader("Listed");
    const bool selected = PKI2Test::OnGui([&] {
        auto* list = static_cast<wxListCtrl*>(PKI2Test::Descendants(dialog, "listCtrl").at(0));
        // One row for each token of the environment: Keys, Certs and Listed.
        EXPECT_EQ(list->GetItemCount(), 3);
        for (int row = 0; row < list->GetItemCount(); ++row)
            if (list->GetItemText(row, 0) == wxString::FromUTF8(wanted)) {
                // Picks the row by its reader name rather than by position, so the reply shows
                // that the selection was used and not just a default row.
                list->SetItemState(row, wxLIST_STATE_SELECTED, wxLIST_STATE_SELECTED);
                return true;
            }
        return false;
    });
    EXPECT_TRUE(selected);
    PKI2Test::ClickOn(PKI2Test::OnGui([&] { return PKI2Test::Labelled(dialog, "button", "OK"); }));
    // Bounded wait: if the click did not close the dialog, the test fails here instead of blocking
    // in get().
    ASSERT_EQ(chosen.wait_for(std::chrono::seconds(20)), std::future_status::ready);
    const JsonAnswer answer = chosen.get();
    ASSERT_EQ(answer.result, 0) << answer.error;
    EXPECT_EQ(answer.reply["ReaderName"].asString(), wanted);

    // GUI option 8: the first card, no dialog.
    GlobalOpts::GetInstance().m_guiFlags |= GlobalOpts::NoChooseCardDialog;
    // The same input as before; only the flag differs, and the answer must now be the first slot
    // in the list.
    const JsonAnswer first = CallJson("GetPresentCard", in);
    ASSERT_EQ(first.result, 0) << first.error;
    EXPECT_EQ(first.reply["ReaderName"].asString(), SoftHsm::ListSlots().at(0).description);
}

} // namespace
