// The old-certificate cleanup on softhsm2 tokens, its dialogs on a private X
// server driven with xdotool; screenshots are kept in the build folder.
#include "DialogTestSupport.h"
#include "JsonHost.h"
#include "RecordingHost.h"
#include "TestProvider.h"

#include "DeleteOld/ObjectsToDelete.h"
#include "GUI/DeleteOldDialogs.h"

#include "pki2/CardIdentifier.h"
#include "pki2/DeleteCert.h"
#include "pki2/Dialogs.h"
#include "pki2/GlobalOpts.h"
#include "pki2/IPrivateKey.h"
#include "pki2/KeyFlags.h"
#include "pki2/Pkcs11CardIdentifier.h"
#include "pki2/ProviderManager.h"
#include "pki2/ProviderPkcs11.h"
#include "pki2/QelPKI2.h"
#include "pki2/QelPKI2Exception.h"
#include "pki2/Utils.h"

#include <testsupport/CardManagerStandIn.h>
#include <testsupport/OpenSslCli.h>
#include <testsupport/SoftHsm.h>

#include <wx/hyperlink.h>

#include <ctime>
#include <set>
#include <sstream>
#include <fstream>
#include <iterator>

using namespace QelPKI2Lib;
using namespace QelDeleteOldCertLibNS;
using namespace PKI2Test;

namespace {

const char* const kTokens[] = {"Cleanup Roots", "Cleanup Bank", "Cleanup Rules", "Cleanup Full", "Cleanup Qualified",
                                "Cleanup Json"};

class CleanupEnvironment : public ::testing::Environment {
public:
    void SetUp() override
    {
        // The machine's and the user's registry and key folders of this
        // program's own (the card manager's record among them).
        setenv("QEL_PROGRAMDATA", (m_dir / "programdata").c_str(), 1);
        setenv("XDG_CONFIG_HOME", (m_dir / "config").c_str(), 1);
        setenv("XDG_DATA_HOME", (m_dir / "data").c_str(), 1);
        for (const char* token : kTokens)
            SoftHsm::InitToken(token);
        ASSERT_TRUE(StartDialogs());
        GlobalOpts& options = GlobalOpts::GetInstance();
        ASSERT_TRUE(options.m_dictionary.LoadFile(std::string(QEL_TEST_DIR) + "/../res/GUI_texts.json"));
        options.m_dictionary.SetLanguage("en_US");
        ProviderManager::GetInstance().AddPkcs11Provider(Utils::MultiByte2WideChar(SoftHsm::kModule, "UTF-8"));
    }
    void TearDown() override
    {
        StopDialogs();
        SoftHsm::Remove();
    }

private:
    TestSupport::TempDir m_dir;
};

::testing::Environment* const g_xvfb = ::testing::AddGlobalTestEnvironment(new TestSupport::XvfbEnvironment);
::testing::Environment* const g_cleanup = ::testing::AddGlobalTestEnvironment(new CleanupEnvironment);

class TestPin : public QelCertMgrc::PINDialog {
public:
    bool Show(int, int) override { return true; }
    std::wstring GetPIN() override { return L"1234"; }
    std::wstring GetNewPIN() override { return std::wstring(); }
};

// A moment `days` from now as openssl ca takes it.
std::string GeneralizedTime(int64_t days)
{
    const std::time_t when = std::time(nullptr) + static_cast<std::time_t>(days * 86400);
    struct tm t {};
    gmtime_r(&when, &t);
    char text[32];
    std::strftime(text, sizeof text, "%Y%m%d%H%M%SZ", &t);
    return text;
}

// "dd/mm/yyyy hh:mm:ss" of a local time `days` from now.
std::wstring ContainerDate(int64_t days)
{
    const std::time_t when = std::time(nullptr) + static_cast<std::time_t>(days * 86400);
    struct tm t {};
    localtime_r(&when, &t);
    char text[32];
    std::strftime(text, sizeof text, "%d/%m/%Y %H:%M:%S", &t);
    return Utils::MultiByte2WideChar(text, "UTF-8");
}

std::string Narrow(const std::wstring& text)
{
    return Utils::WideChar2String(text.c_str(), "UTF-8");
}

class DeleteOldCert : public ::testing::Test {
protected:
    // The provider of softhsm2 with the token of that label in use.
    void UseToken(const std::string& label)
    {
        ProviderManager& manager = ProviderManager::GetInstance();
        for (std::unique_ptr<CardIdentifier>& card : manager.GetCards(IProvider::WString()))
            if (auto* token = dynamic_cast<Pkcs11CardIdentifier*>(card.get());
                token && Narrow(token->GetTokenLabel()) == label) {
                m_reader = token->GetReaderName();
                m_provider = manager.GetProvider(card.get());
            }
        ASSERT_TRUE(m_provider) << label;
        m_provider->SetReaderName(m_reader);
        static TestPin pin;
        static_cast<ProviderPkcs11*>(m_provider.get())->GetCurrentCard().SetPINDialog(&pin);
        m_label = label;
    }

    // A CA certificate of the test's root, valid between the days given.
    std::string AuthorityPem(const std::string& name, int64_t fromDay, int64_t toDay)
    {
        if (!std::filesystem::exists(m_dir / "root.pem")) {
            TestSupport::WriteText(m_dir / "ca.cnf",
                                   "[ca]\ndefault_ca=test\n[test]\ndatabase=index.txt\nnew_certs_dir=.\n"
                                   "serial=serial\ndefault_md=sha256\npolicy=any\nunique_subject=no\n"
                                   "x509_extensions=authority\n[any]\ncommonName=supplied\n"
                                   "[authority]\nbasicConstraints=critical,CA:TRUE\n");
            TestSupport::WriteText(m_dir / "index.txt", "");
            TestSupport::WriteText(m_dir / "serial", "1000\n");
            EXPECT_TRUE(Ssl({"req", "-x509", "-newkey", "rsa:2048", "-nodes", "-keyout", "root.key", "-out",
                             "root.pem", "-subj", "/CN=Cleanup Test Root", "-days", "30"}));
        }
        EXPECT_TRUE(Ssl({"req", "-new", "-newkey", "rsa:2048", "-nodes", "-keyout", name + ".key", "-out",
                         name + ".csr", "-subj", "/CN=" + name}));
        EXPECT_TRUE(Ssl({"ca", "-batch", "-notext", "-config", "ca.cnf", "-cert", "root.pem", "-keyfile", "root.key",
                         "-in", name + ".csr", "-out", name + ".pem", "-startdate", GeneralizedTime(fromDay),
                         "-enddate", GeneralizedTime(toDay)}));
        std::ifstream in(m_dir / (name + ".pem"));
        return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }

    bool Ssl(const std::vector<std::string>& args)
    {
        return TestSupport::OpenSsl(m_dir.Path(), args);
    }

    // What pkcs11-tool lists on the token in use.
    std::string Objects()
    {
        return SoftHsm::Run(SoftHsm::ToolPrefix() + "pkcs11-tool --module " + SoftHsm::kModule +
                            " --token-label '" + m_label + "' --login --pin 1234 --list-objects 2>&1");
    }

    // An engine set up as the cleanup's entry point sets it up.
    void Configure(DeleteCert& engine, unsigned profile, bool before = false)
    {
        engine.SetProvider(m_provider->GetProviderName());
        engine.SetReader(m_reader);
        engine.SetOperationFlag(KeyGeneration);
        engine.SetLang(2);
        engine.SetBefore(before);
        engine.SetUserProfile(profile);
    }

    TestSupport::TempDir m_dir;
    std::shared_ptr<IProvider> m_provider;
    IProvider::WString m_reader;
    std::string m_label;
};

// The lines of a dialog's progress list.
std::vector<std::wstring> ProgressLines(wxWindow* dialog)
{
    return OnGui([dialog]() {
        std::vector<std::wstring> lines;
        for (wxWindow* list : Descendants(dialog, "panel"))
            for (wxWindow* line : list->GetChildren())
                lines.push_back(line->GetLabel().ToStdWstring());
        return lines;
    });
}

std::string ErrorLines(const InstalledRecorder& recorder)
{
    std::string errors;
    for (const Line& line : recorder.host.Lines())
        if (line.callback <= 9)
            errors += Narrow(line.text) + "\n";
    return errors;
}

// A provider of the tests under the name of softhsm2's, on its reader: the
// cleanup opens the real provider by that name. Its card is full (229) for
// the first generations and imports asked of it.
class FullProvider : public StubProvider {
public:
    using IProvider::GenerateKeyRSA;
    using IProvider::ImportRootCertificate;
    FullProvider(const IProvider::WString& name, const IProvider::WString& reader, const wchar_t* cardName,
                 int fullTimes)
        : m_card(name, cardName, reader), m_fullTimes(fullTimes)
    {
        m_providerName = name;
        UseCard(&m_card);
    }

    bool m_tarnel = false;
    KeyList m_keys;
    int m_calls = 0;

protected:
    bool IsTarnel() override { return m_tarnel; }
    KeyList GetAllKeysImpl() override { return m_keys; }
    std::shared_ptr<IPrivateKey> GenerateKeyRSA(int, int, const WString& name, unsigned, void*) override
    {
        Full();
        return std::make_shared<SoftwareKey>(name.c_str());
    }
    std::shared_ptr<IPrivateKey> GenerateKeyECC(int, const Text&, const WString& name, unsigned, void*) override
    {
        Full();
        return std::make_shared<SoftwareKey>(name.c_str());
    }
    std::shared_ptr<IPrivateKey> ImportECCKey(const EC_KEY*, int, const WString& name, uint32_t) override
    {
        Full();
        return std::make_shared<SoftwareKey>(name.c_str());
    }
    void ImportRootCertificate(const RootCertificate&) override { Full(); }

private:
    void Full()
    {
        if (m_calls++ < m_fullTimes)
            QelPKI2Exception::Throw(229, L"The card is full");
    }

    CardIdentifier m_card;
    int m_fullTimes;
};

// A qualified key of the card.
class QualifiedKey : public SoftwareKey {
public:
    explicit QualifiedKey(std::shared_ptr<EVP_PKEY> key) : SoftwareKey(L"Qualified", std::move(key)) {}
    bool IsEsignKey() override { return true; }
};

// The process's customer profile is given back at the end of a test.
class ProfileKept {
public:
    ProfileKept() : m_saved(GlobalOpts::GetInstance().m_profile) {}
    ~ProfileKept() { GlobalOpts::GetInstance().m_profile = m_saved; }

private:
    int32_t m_saved;
};

bool Logged(const InstalledRecorder& recorder, const std::wstring& text)
{
    for (const Line& line : recorder.host.Lines())
        if (line.text.find(text) != std::wstring::npos)
            return true;
    return false;
}

// The OK button of the dialog shown (the automatic dialog's result), or null.
wxWindow* ShownOkButton()
{
    wxModalWindow* dialog = ShownDialog();
    return dialog != nullptr ? Labelled(dialog, "button", "OK") : nullptr;
}

} // namespace

TEST_F(DeleteOldCert, DefaultProfileRemovesExpiredAuthoritiesAndClosesByItself)
{
    UseToken("Cleanup Roots");
    m_provider->ImportRootCertificate(IProvider::Text(AuthorityPem("Expired CA One", -100, -10)));
    m_provider->ImportRootCertificate(IProvider::Text(AuthorityPem("Expired CA Two", -50, -1)));
    m_provider->ImportRootCertificate(IProvider::Text(AuthorityPem("Valid CA", -5, 20)));
    ASSERT_NE(Objects().find("Expired CA Two"), std::string::npos) << Objects();

    DeleteCert engine;
    Configure(engine, 3);
    AutoDelete* dialog = OnGui([&]() { return new AutoDelete(&engine); });
    std::promise<int> ended;
    wxTheApp->CallAfter([&]() {
        dialog->ShowModal();
        ended.set_value(dialog->GetResult());
    });
    auto result = ended.get_future();
    ASSERT_EQ(result.wait_for(std::chrono::seconds(30)), std::future_status::ready);
    EXPECT_EQ(result.get(), 0);
    EXPECT_FALSE(OnGui([&]() { return dialog->IsShown(); }));
    const std::vector<std::wstring> lines = ProgressLines(dialog);
    ASSERT_EQ(lines.size(), 4u);
    EXPECT_EQ(lines[0], L"Loading the objects of the card... OK");
    EXPECT_EQ(lines[1], L"");
    for (size_t i = 2; i < 4; ++i) {
        EXPECT_EQ(lines[i].substr(0, 32), L"Removing: expired certificate CA") << Narrow(lines[i]);
        EXPECT_EQ(lines[i].substr(lines[i].size() - 3), L" OK") << Narrow(lines[i]);
    }
    OnGui([&]() { dialog->Destroy(); });
    EXPECT_EQ(engine.GetDeletedCounter(), 2);

    const std::string left = Objects();
    EXPECT_EQ(left.find("Expired CA"), std::string::npos) << left;
    EXPECT_NE(left.find("Valid CA"), std::string::npos) << left;
}

TEST_F(DeleteOldCert, BankProfileOffersAnOldKeyWithoutCertificateAndDeletesTheCheckedOne)
{
    UseToken("Cleanup Bank");
    const std::wstring oldName = L"Old key " + ContainerDate(-6);
    const std::wstring youngName = L"Young key " + ContainerDate(0);
    ASSERT_TRUE(m_provider->GenerateKeyRSA(2048, oldName, Sign, nullptr));
    ASSERT_TRUE(m_provider->GenerateKeyRSA(2048, youngName, Sign, nullptr));
    ASSERT_NE(Objects().find(Narrow(oldName)), std::string::npos) << Objects();

    const IProvider::WString providerName = m_provider->GetProviderName();
    auto deleted = std::async(std::launch::async, [&]() {
        return DeleteCert::Delete(1, providerName, m_reader, KeyGeneration, qelstd::QelBasicString<char>("en_US"),
                                  nullptr, false);
    });
    EndsDialogs guard(deleted);
    wxModalWindow* choice = nullptr;
    ASSERT_TRUE(WaitUntil([&]() {
        choice = ShownDialogOf<ChooseCert>();
        return choice != nullptr;
    }));
    auto* list = static_cast<ListBoxCheckBoxes*>(OnGui([&]() { return Descendants(choice, "listCtrl").at(0); }));
    ASSERT_EQ(OnGui([&]() { return list->GetItemCount(); }), 1);
    EXPECT_EQ(OnGui([&]() { return list->GetItemText(0).ToStdWstring(); }), oldName);
    EXPECT_FALSE(OnGui([&]() { return list->IsChecked(0); }));

    XClickRow(list, 0);
    ASSERT_TRUE(WaitUntil([&]() { return OnGui([&]() { return list->IsChecked(0); }); }));
    EXPECT_TRUE(TestSupport::SaveScreenshot((Screenshots() / "cleanup-choice.png").string()));
    ASSERT_TRUE(XClickUntil([&]() { return Labelled(choice, "button", "OK"); },
                            []() { return XWindowShown("Info"); }));

    ASSERT_TRUE(XReturnTo("Info"));
    ASSERT_EQ(deleted.wait_for(std::chrono::seconds(30)), std::future_status::ready);
    // The container's key without certificate counts twice.
    EXPECT_EQ(deleted.get(), 2);
    const std::string left = Objects();
    EXPECT_EQ(left.find(Narrow(oldName)), std::string::npos) << left;
    EXPECT_NE(left.find(Narrow(youngName)), std::string::npos) << left;
}

TEST_F(DeleteOldCert, ProfilesWithoutCleanupShowNoDialog)
{
    for (unsigned profile : {0u, 4u}) {
        SCOPED_TRACE(profile);
        EXPECT_EQ(DeleteCert::Delete(profile, L"Any provider", L"", CertificateImport, 2, nullptr, true), -1);
        EXPECT_EQ(OnGui(ShownDialog), nullptr);
        EXPECT_EQ(TestSupport::WindowsTitled("Removing old certificates"), 0);
    }
}

TEST_F(DeleteOldCert, RulesOfTheProfilesOverTheTokensObjects)
{
    UseToken("Cleanup Rules");
    m_provider->ImportRootCertificate(IProvider::Text(AuthorityPem("Rules Expired CA", -60, -2)));
    m_provider->ImportRootCertificate(IProvider::Text(AuthorityPem("Rules Future CA", 1, 30)));
    const std::wstring undated = L"Undated key", sixDays = L"Six days " + ContainerDate(-6);
    for (const std::wstring& name : {undated, sixDays, L"Today " + ContainerDate(0), L"Five days " + ContainerDate(-5)})
        ASSERT_TRUE(m_provider->GenerateKeyRSA(2048, name, Sign, nullptr));

    struct Case {
        unsigned profile;
        size_t certs;
        std::set<std::wstring> containers;
    };
    // Keys dated at most five days ago are kept out of the offer.
    const Case cases[] = {
        {3, 2, {}},
        {1, 2, {sixDays, undated}},
        {2, 2, {sixDays, undated}},
    };
    InstalledRecorder recorder;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.profile);
        DeleteCert engine;
        Configure(engine, c.profile);
        ASSERT_TRUE(engine.LoadCSP()) << ErrorLines(recorder);
        EXPECT_FALSE(engine.IsOldTarnelCSP());
        ASSERT_EQ(engine.GetCerts().size(), c.certs);
        for (const auto& cert : engine.GetCerts()) {
            // A certificate valid from tomorrow counts as expired too.
            EXPECT_TRUE(cert->IsToDeleteAutomatically());
            EXPECT_EQ(cert->IsToOffer(), c.profile != 3);
        }
        std::set<std::wstring> names;
        for (const auto& container : engine.GetContainers()) {
            names.insert(container->GetDisplayName());
            EXPECT_FALSE(container->IsToDeleteAutomatically());
            EXPECT_EQ(container->GetColumnTexts().at(0), container->GetDisplayName());
        }
        EXPECT_EQ(names, c.containers);
    }
    // Nothing to load without a provider; an unknown one fails the load.
    DeleteCert engine;
    EXPECT_FALSE(engine.LoadCSP());
    engine.SetProvider(L"No such provider");
    EXPECT_FALSE(engine.LoadCSP());
    EXPECT_THROW(engine.SetLang(3), QelPKI2Exception);
}

TEST_F(DeleteOldCert, RefusedContainerQuestionOffersTheCardManagerOnce)
{
    TestSupport::CardManagerStandIn manager(m_dir / "cardmanager");
    ASSERT_TRUE(TestSupport::CardManagerStandIn::Register(manager.Folder()));
    struct Registration {
        ~Registration() { TestSupport::CardManagerStandIn::Unregister(); }
    } registration;
    DeleteCert engine;
    engine.SetLang(2);
    for (int round = 0; round < 2; ++round) {
        SCOPED_TRACE(round);
        auto answer = std::async(std::launch::async, [&]() {
            return GUIManager::DeleteContainerMsgBoxOldTarnel(&engine, L"\\\\.\\Reader 0\\Two keys");
        });
        EndsDialogs guard(answer);
        // No is the default button.
        ASSERT_TRUE(XReturnTo("Delete container"));
        if (round == 0) {
            wxModalWindow* notice = nullptr;
            ASSERT_TRUE(WaitUntil([&]() { return (notice = OnGui(ShownDialog)) != nullptr; }));
            EXPECT_EQ(OnGui([&]() { return notice->GetTitle(); }), "Info");
            wxWindow* link = OnGui([&]() { return Descendants(notice, "hyperlink").at(0); });
            ASSERT_TRUE(OnGui([&]() { return link->IsShown(); }));
            EXPECT_TRUE(TestSupport::SaveScreenshot((Screenshots() / "cleanup-card-manager.png").string()));
            ASSERT_TRUE(XClickUntil(ShownLink, [&]() { return fs::exists(manager.Folder() + "/TarnelMgr.args"); }));
        }
        ASSERT_EQ(answer.wait_for(std::chrono::seconds(30)), std::future_status::ready);
        EXPECT_FALSE(answer.get());
    }
    EXPECT_EQ(manager.ArgumentsSeen(), "");

    // Without the card manager the notice has no link.
    TestSupport::CardManagerStandIn::Unregister();
    const bool shown = OnGui([&]() {
        StartCardManager notice(&engine);
        return Descendants(&notice, "hyperlink").at(0)->IsShown();
    });
    EXPECT_FALSE(shown);
}

TEST_F(DeleteOldCert, FullCardIsCleanedAndTheOperationRunsOnceMore)
{
    UseToken("Cleanup Full");
    GlobalOpts& options = GlobalOpts::GetInstance();
    const ProfileKept restore;
    InstalledRecorder recorder;

    // Without a cleanup profile the card's refusal reaches the caller.
    options.m_profile = 0;
    FullProvider refused(m_provider->GetProviderName(), m_reader, L"Token", 1);
    try {
        refused.GenerateKeyRSA(2048, L"New key", Sign, nullptr);
        ADD_FAILURE() << "generated on a full card";
    } catch (const QelPKI2Exception& e) {
        EXPECT_EQ(e.GetErrorNumber(), 229);
    }
    EXPECT_EQ(refused.m_calls, 1);
    EXPECT_TRUE(Logged(recorder, L"Deleted -1 objects from card"));

    // The default profile deletes the two expired authorities, then the
    // generation succeeds; a root import is also tried again.
    options.m_profile = 3;
    m_provider->ImportRootCertificate(IProvider::Text(AuthorityPem("Full Expired One", -90, -3)));
    m_provider->ImportRootCertificate(IProvider::Text(AuthorityPem("Full Expired Two", -80, -4)));
    const std::string pem = AuthorityPem("Full Valid", -1, 10);
    FullProvider full(m_provider->GetProviderName(), m_reader, L"Token", 1);
    std::shared_ptr<IPrivateKey> key = full.GenerateKeyRSA(2048, L"New key", Sign, nullptr);
    ASSERT_TRUE(key);
    EXPECT_EQ(full.m_calls, 2);
    EXPECT_TRUE(Logged(recorder, L"Deleted 2 objects from card"));
    EXPECT_TRUE(Logged(recorder, L"Calling key generation again."));
    EXPECT_EQ(Objects().find("Full Expired"), std::string::npos) << Objects();

    // Nothing is left to delete: the refusal reaches the caller after the
    // cleanup's result is confirmed.
    FullProvider again(m_provider->GetProviderName(), m_reader, L"Token", 1);
    auto import = std::async(std::launch::async, [&]() {
        try {
            again.ImportRootCertificate(IProvider::Text(pem));
        } catch (const QelPKI2Exception& e) {
            return e.GetErrorNumber();
        }
        return 0;
    });
    EndsDialogs guard(import);
    ASSERT_TRUE(WaitUntil([&]() { return OnGui(ShownOkButton) != nullptr; }));
    ASSERT_TRUE(XClickUntil(ShownOkButton, [&]() {
        return import.wait_for(std::chrono::seconds(0)) == std::future_status::ready;
    }));
    EXPECT_EQ(import.get(), 229);
    EXPECT_EQ(again.m_calls, 1);
}

TEST_F(DeleteOldCert, FullQualifiedAreaIsCleanedBeforeTheGenerationOnly)
{
    UseToken("Cleanup Qualified");
    GlobalOpts& options = GlobalOpts::GetInstance();
    const ProfileKept restore;
    options.m_profile = 3;
    InstalledRecorder recorder;
    m_provider->ImportRootCertificate(IProvider::Text(AuthorityPem("Qualified Expired", -90, -3)));

    std::shared_ptr<EVP_PKEY> rsa(EVP_RSA_gen(2048), EVP_PKEY_free);
    ASSERT_TRUE(rsa);
    FullProvider card(m_provider->GetProviderName(), m_reader, L"Qel Starcos 3.5 eSign", 1);
    card.m_tarnel = true;
    card.m_keys = {std::make_shared<QualifiedKey>(rsa), std::make_shared<QualifiedKey>(rsa)};
    try {
        card.GenerateKeyRSA(2048, L"Qualified key", SignEsign, nullptr);
        ADD_FAILURE() << "generated on a full card";
    } catch (const QelPKI2Exception& e) {
        EXPECT_EQ(e.GetErrorNumber(), 229);
    }
    // The cleanup ran first (one deletion is enough ahead of a generation);
    // the card's refusal afterwards is not followed by a second try.
    EXPECT_TRUE(Logged(recorder, L"No space for ESign key, starting automatic delete before GenerateKey."));
    EXPECT_TRUE(Logged(recorder, L"Deleted 1 objects from card"));
    EXPECT_EQ(card.m_calls, 1);
    EXPECT_EQ(Objects().find("Qualified Expired"), std::string::npos) << Objects();

    // A qualified key with room left: no cleanup.
    recorder.host.Clear();
    card.m_keys.pop_back();
    EXPECT_TRUE(card.GenerateKeyRSA(2048, L"Qualified key", SignEsign, nullptr));
    EXPECT_FALSE(Logged(recorder, L"objects from card"));
}

TEST_F(DeleteOldCert, JsonMethodChecksItsRequestAndReportsTheDeletedCount)
{
    UseToken("Cleanup Json");
    const std::string provider = Narrow(m_provider->GetProviderName());
    auto request = [&](int profile, int operation) {
        Json::Value in;
        in["Profile"] = profile;
        in["ProviderName"] = provider;
        in["ReaderName"] = Narrow(m_reader);
        in["Operation"] = operation;
        in["GUILanguage"] = "en_US";
        return in;
    };
    Json::Value noLanguage = request(3, 1);
    noLanguage.removeMember("GUILanguage");
    const struct {
        Json::Value in;
        const char* error;
    } refused[] = {
        // The operation is looked at before the profile.
        {request(7, 3), "ProcessJSON::DeleteOldCert: Wrong operation!"},
        {request(4, 1), "ProcessJSON::DeleteOldCert: Wrong profile!"},
        {request(-1, 2), "ProcessJSON::DeleteOldCert: Wrong profile!"},
        {noLanguage, "ProcessJSON: Missing member [GUILanguage]"},
        {Json::Value(Json::objectValue), "ProcessJSON: Missing member [IN]"},
    };
    for (const auto& c : refused) {
        const JsonAnswer call = CallJson("DeleteOldCert", c.in);
        EXPECT_EQ(call.result, 1) << c.error;
        EXPECT_EQ(call.error, c.error);
    }

    // Profile 0 deletes nothing and shows nothing.
    const JsonAnswer none = CallJson("DeleteOldCert", request(0, 2));
    ASSERT_EQ(none.result, 0) << none.error;
    EXPECT_EQ(none.reply["Deleted"].asInt(), -1);
    EXPECT_EQ(OnGui(ShownDialog), nullptr);

    // One expired authority: the automatic dialog shows its result, OK ends it.
    m_provider->ImportRootCertificate(IProvider::Text(AuthorityPem("Json Expired CA", -40, -2)));
    ASSERT_NE(Objects().find("Json Expired CA"), std::string::npos);
    Json::Value german = request(3, 2);
    german["GUILanguage"] = "de_DE";
    auto call = std::async(std::launch::async, [&]() { return CallJson("DeleteOldCert", german); });
    EndsDialogs guard(call);
    ASSERT_TRUE(WaitUntil([&]() { return OnGui(ShownOkButton) != nullptr; }));
    // An unknown language shows the English texts.
    EXPECT_EQ(OnGui([]() { return ShownDialog()->GetTitle(); }), "Removing old certificates");
    EXPECT_TRUE(TestSupport::SaveScreenshot((Screenshots() / "cleanup-json-result.png").string()));
    ASSERT_TRUE(XClickUntil(ShownOkButton, [&]() {
        return call.wait_for(std::chrono::seconds(0)) == std::future_status::ready;
    }));
    const JsonAnswer deleted = call.get();
    ASSERT_EQ(deleted.result, 0) << deleted.error;
    EXPECT_EQ(deleted.reply["Deleted"].asInt(), 1);
    EXPECT_EQ(Objects().find("Json Expired CA"), std::string::npos) << Objects();
}

// A key of the tests that counts its deletions.
class CountedKey : public SoftwareKey {
public:
    CountedKey(const wchar_t* name, uint32_t flags) : SoftwareKey(name) { SetKeySpec(flags); }
    void DeleteKey() override { ++deletions; }
    int deletions = 0;
};

TEST_F(DeleteOldCert, KeepKeysProtectsTheEncryptionKeyOfAContainer)
{
    const std::string pem = AuthorityPem("Container Expired CA", -30, -1);
    const Cert::Bytes der = QelCrypt2Lib::X509Certificate(pem.c_str()).Export();
    DeleteCert engine;
    engine.SetUserProfile(1);
    const struct {
        bool old;
        bool keepKeys;
        uint32_t flags;
        int result;
        int keyDeletions;
    } cases[] = {
        // The certificate goes; an encryption key stays when kept.
        {false, true, SignDecrypt, 1, 0},
        {false, false, SignDecrypt, 2, 1},
        // A signature key is never kept.
        {false, true, Sign, 2, 1},
        // The older provider keeps every key: only the certificate goes.
        {true, true, SignDecrypt, 1, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.old << c.keepKeys << c.flags);
        CountedKey key(L"Container with certificate", c.flags);
        key.certificate = der;
        Container container(&key, nullptr, c.old, &engine);
        ASSERT_TRUE(container.IsToOffer());
        EXPECT_TRUE(container.IsToDeleteAutomatically());
        EXPECT_EQ(container.GetColumnTexts().at(1), L"Container Expired CA");
        EXPECT_EQ(container.Delete(c.keepKeys), c.result);
        EXPECT_TRUE(key.certificate.empty());
        EXPECT_EQ(key.deletions, c.keyDeletions);
        EXPECT_FALSE(container.IsDeleted());
    }
}
