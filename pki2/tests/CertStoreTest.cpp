// The certificate stores over the CryptoAPI stand-in's system stores of a
// private user folder, with openssl-made certificates: installing issued
// certificates with the key of their request placeholder, PKCS#7 bundles,
// the routing of authority certificates, partner certificates and the
// cleanup of expired certificates.
#include "RecordingHost.h"
#include "ScriptedCertSysDialogs.h"
#include "TestKey.h"
#include "TestProvider.h"

#include "pki2/CertStoreMemory.h"
#include "pki2/CertStoreWindows.h"
#include "pki2/CertificateWindows.h"
#include "pki2/CertificatesTools.h"
#include "pki2/GlobalOpts.h"
#include "pki2/QelPKI2Exception.h"
#include "pki2/SystemStoreWindows.h"

#include <platform/CryptoApiCertContext.h>
#include <platform/TextConv.h>
#include <testsupport/OpenSslCli.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <functional>
#include <memory>

using namespace QelPKI2Lib;

namespace {

// SetUp makes one folder for each name here. "Nowhere", used by one test, has none, and opening it
// is expected to fail.
const char* const kStoreNames[] = {"MY", "REQUEST", "AddressBook", "Root", "CA"};

// A moment `seconds` from now as openssl ca takes it.
std::string GeneralizedTime(int64_t seconds)
{
    const std::time_t when = std::time(nullptr) + static_cast<std::time_t>(seconds);
    struct tm t {};
    // The text ends in a literal Z, so the fields must be UTC; local time would shift the validity
    // by the zone's offset. Noon of 2 January 2030 becomes "20300102120000Z".
    gmtime_r(&when, &t);
    char text[32];
    std::strftime(text, sizeof text, "%Y%m%d%H%M%SZ", &t);
    return text;
}

// Runs the action and turns a QelPKI2Exception into its error number, with 0 for an action that
// throws nothing. `message` is written on an exception alone, so a variable reused over several
// calls keeps the text of the last failure. Exceptions of other types pass through.
int ErrorOf(const std::function<void()>& action, std::wstring* message = nullptr)
{
    try {
        action();
    } catch (const QelPKI2Exception& e) {
        if (message != nullptr)
            *message = e.GetErrorMessage();
        return e.GetErrorNumber();
    }
    return 0;
}

} // namespace

// SetUpTestSuite makes the keys and certificates once in s_dir, and the tests share them. The
// stores are per test: SetUp points XDG_DATA_HOME to a fresh folder and TearDown puts the old
// value back. Store objects must therefore be opened after SetUp, and a test may call TearDown and
// SetUp itself to start again with empty stores.
class CertStoreTest : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        s_dir = new TestSupport::TempDir();
        const std::string dir = s_dir->Path();
        // The section named in a signing command decides whether the result is an authority: [ca]
        // carries CA:true, [user] has no basicConstraints. Both write key identifiers, which tie a
        // certificate to its issuer's key.
        TestSupport::WriteText(dir + "/ext.cnf", "[ca]\nbasicConstraints=critical,CA:true\n"
                                                 "subjectKeyIdentifier=hash\nauthorityKeyIdentifier=keyid\n"
                                                 "[user]\nsubjectKeyIdentifier=hash\nauthorityKeyIdentifier=keyid\n");
        // The commands build on each other: the root signs the issuing CA, which signs the user
        // and partner certificates. A failed ASSERT leaves this function, and the later files are
        // then not made.
        ASSERT_TRUE(Ssl({"req", "-x509", "-newkey", "rsa:2048", "-nodes", "-keyout", "root.key", "-out", "root.pem",
                         "-subj", "/CN=Store Test Root", "-days", "30", "-addext", "subjectKeyIdentifier=hash"}));
        ASSERT_TRUE(Ssl({"req", "-new", "-newkey", "rsa:2048", "-nodes", "-keyout", "ca.key", "-out", "ca.csr",
                         "-subj", "/CN=Store Test Issuing CA"}));
        ASSERT_TRUE(Ssl({"x509", "-req", "-in", "ca.csr", "-CA", "root.pem", "-CAkey", "root.key", "-out", "ca.pem",
                         "-days", "30", "-extfile", "ext.cnf", "-extensions", "ca"}));
        ASSERT_TRUE(Ssl({"req", "-new", "-newkey", "rsa:2048", "-nodes", "-keyout", "user.key", "-out", "user.csr",
                         "-subj", "/CN=Jan Novak"}));
        ASSERT_TRUE(Ssl({"x509", "-req", "-in", "user.csr", "-CA", "ca.pem", "-CAkey", "ca.key", "-out", "user.pem",
                         "-days", "30", "-extfile", "ext.cnf", "-extensions", "user"}));
        // The placeholder of the pending request: the same key, self-signed.
        ASSERT_TRUE(Ssl({"req", "-x509", "-key", "user.key", "-out", "placeholder.pem", "-subj",
                         "/CN=Request placeholder", "-days", "30"}));
        // A stranger: a key the stores know nothing of.
        ASSERT_TRUE(Ssl({"req", "-x509", "-newkey", "rsa:2048", "-nodes", "-keyout", "other.key", "-out",
                         "other.pem", "-subj", "/CN=Eva Svobodova", "-days", "30"}));
        ASSERT_TRUE(Ssl({"req", "-new", "-newkey", "rsa:2048", "-nodes", "-keyout", "partner.key", "-out",
                         "partner.csr", "-subj", "/CN=Petr Partner"}));
        ASSERT_TRUE(Ssl({"x509", "-req", "-in", "partner.csr", "-CA", "ca.pem", "-CAkey", "ca.key", "-out",
                         "partner.pem", "-days", "30", "-extfile", "ext.cnf", "-extensions", "user"}));
        // Issued under its own subject but signed with the real root's key.
        ASSERT_TRUE(Ssl({"req", "-new", "-newkey", "rsa:2048", "-nodes", "-keyout", "forged.key", "-out",
                         "forged.csr", "-subj", "/CN=Store Test Root"}));
        // Subject and issuer read the same, yet the signature verifies with the public half of
        // root.key and not with the key inside the certificate. Comparing names alone would take
        // it for a root.
        ASSERT_TRUE(Ssl({"x509", "-req", "-in", "forged.csr", "-CA", "root.pem", "-CAkey", "root.key", "-out",
                         "forged.pem", "-days", "30", "-extfile", "ext.cnf", "-extensions", "ca"}));
        ASSERT_TRUE(Ssl({"crl2pkcs7", "-nocrl", "-certfile", "user.pem", "-certfile", "ca.pem", "-certfile",
                         "root.pem", "-outform", "DER", "-out", "bundle.p7b"}));
        // -A puts the base64 on one line without armour. The DER itself is binary and could not be
        // passed as a zero-terminated string.
        ASSERT_TRUE(Ssl({"base64", "-A", "-in", "bundle.p7b", "-out", "bundle.b64"}));
        ASSERT_TRUE(Ssl({"crl2pkcs7", "-nocrl", "-certfile", "user.pem", "-certfile", "ca.pem", "-out",
                         "bundle.pem"}));
    }
    static void TearDownTestSuite()
    {
        delete s_dir;
        s_dir = nullptr;
    }

    void SetUp() override
    {
        m_data = std::make_unique<TestSupport::TempDir>();
        const char* previous = std::getenv("XDG_DATA_HOME");
        // Copied, because setenv may invalidate the pointer from getenv. Null records that the
        // variable was not set, so TearDown can remove it again instead of leaving an empty value.
        m_previousData = previous != nullptr ? std::make_unique<std::string>(previous) : nullptr;
        setenv("XDG_DATA_HOME", m_data->Path().c_str(), 1);
        // Windows has these stores from the start.
        for (const char* name : kStoreNames)
            std::filesystem::create_directories(m_data->Path() + "/qel-certstores/" + name);
    }
    void TearDown() override
    {
        if (m_previousData)
            setenv("XDG_DATA_HOME", m_previousData->c_str(), 1);
        else
            unsetenv("XDG_DATA_HOME");
    }

    static bool Ssl(const std::vector<std::string>& args) { return TestSupport::OpenSsl(*s_dir, args); }
    static std::string Text(const std::string& name)
    {
        const TestSupport::Bytes bytes = TestSupport::ReadFileBytes(s_dir->Path() + "/" + name);
        return std::string(bytes.begin(), bytes.end());
    }
    static CertificatesTools::Bytes Der(const std::string& name) { return CertificatesTools::PemToDer(Text(name)); }

    // The subjects' common names of a store, in its order.
    static std::vector<std::wstring> Names(const wchar_t* store)
    {
        // The store is opened anew on each call, so the list shows what reached the store and not
        // what the importing object remembers. A store that cannot be opened throws.
        std::vector<std::wstring> names;
        for (const auto& certificate : SystemStoreWindows(store, true).EnumerateCerts())
            names.push_back(certificate->GetParsedCertificate().GetSubjectName().GetCommonName());
        return names;
    }

    // The request placeholder in "REQUEST" with the key-provider property
    // of its container.
    static void AddPlaceholder()
    {
        // Import into "MY" looks in "REQUEST" for a certificate with the same public key and takes
        // over its container. This one matches user.pem, since both come from user.key.
        CSPApi::CertHandle context = CSPApi::CreateCertContext(Der("placeholder.pem"));
        std::u16string container = u"request-container-1";
        std::u16string provider = u"Qel Test CSP";
        qelwin::CRYPT_KEY_PROV_INFO info{};
        info.pwszContainerName = container.data();
        info.pwszProvName = provider.data();
        info.dwProvType = 1;
        info.dwKeySpec = 2;
        // Set before AddCert, so that the context carries the property when it goes into the
        // store. A failed ASSERT returns from this helper alone, and the test goes on without a
        // placeholder.
        ASSERT_TRUE(qelwin::CertSetCertificateContextProperty(context.get(), qelwin::CERT_KEY_PROV_INFO_PROP_ID, 0,
                                                              &info));
        SystemStoreWindows(L"REQUEST", false).AddCert(context.get());
    }

    static inline TestSupport::TempDir* s_dir = nullptr;
    std::unique_ptr<TestSupport::TempDir> m_data;
    std::unique_ptr<std::string> m_previousData;
};

// Of the three certificates in the bundle, one shares its key with the placeholder and is
// installed. The two authorities match no request; in a bundle that is a line in the log and not
// an error, so the import goes on.
TEST_F(CertStoreTest, BundleInstallsTheUserCertificateWithThePlaceholdersKeyAndSkipsTheAuthorities)
{
    AddPlaceholder();
    PKI2Test::InstalledRecorder recorder;
    SystemStoreWindows my(L"MY", false);
    my.ImportCertificatePkcs7(Text("bundle.b64").c_str());

    EXPECT_EQ(Names(L"MY"), std::vector<std::wstring>{L"Jan Novak"});
    // The store object is gone at the end of this statement, so the certificates must stay usable
    // without it.
    auto installed = SystemStoreWindows(L"MY", true).EnumerateCerts();
    ASSERT_EQ(installed.size(), 1u);
    const KeyInfo info = installed[0]->GetPrivateKeyInfo();
    EXPECT_TRUE(info.hasKey);
    EXPECT_EQ(info.keyName, L"request-container-1");
    EXPECT_EQ(info.providerName, L"Qel Test CSP");
    // The placeholder stays; the authorities went nowhere.
    EXPECT_EQ(Names(L"REQUEST"), std::vector<std::wstring>{L"Request placeholder"});
    EXPECT_TRUE(Names(L"Root").empty());
    EXPECT_TRUE(Names(L"CA").empty());
    // One line for the issuing CA and one for the root make 2; the user certificate gives none.
    int skipped = 0;
    for (const std::wstring& line : recorder.host.Texts())
        if (line.find(L"Can not find public key to this cert!") != std::wstring::npos)
            ++skipped;
    EXPECT_EQ(skipped, 2);
}

// A bundle with armour lines ends in error 102 and nothing reaches "MY", although the matching
// placeholder is there.
TEST_F(CertStoreTest, BundleInPemArmourIsNoValidPemForTheArmourPattern)
{
    AddPlaceholder();
    SystemStoreWindows my(L"MY", false);
    std::wstring message;
    EXPECT_EQ(ErrorOf([&] { my.ImportCertificatePkcs7(Text("bundle.pem").c_str()); }, &message), 102);
    EXPECT_EQ(message.rfind(L"This does not contain valid PEM!\n", 0), 0u);
    EXPECT_TRUE(Names(L"MY").empty());
}

// A placeholder exists, but its key differs from that of other.pem. Imported on its own, such a
// certificate raises error 217 with the same text that a bundle import merely logs.
TEST_F(CertStoreTest, CertificateWithoutKnownKeyIsRefusedAndNotAdded)
{
    AddPlaceholder();
    SystemStoreWindows my(L"MY", false);
    std::wstring message;
    EXPECT_EQ(ErrorOf([&] { my.ImportCertificate(Text("other.pem").c_str(), {}, false); }, &message), 217);
    EXPECT_EQ(message, L"Can not find public key to this cert!");
    EXPECT_TRUE(Names(L"MY").empty());
}

// Each authority is imported through "MY" but must end in "Root" or "CA". The self-signature
// decides: root.pem verifies with its own key and goes to "Root"; ca.pem and forged.pem do not and
// go to "CA".
TEST_F(CertStoreTest, RootImportRoutesBySelfSignatureAndKeepsOneCopy)
{
    struct Case {
        const char* file;
        std::vector<std::wstring> root;
        std::vector<std::wstring> ca;
    };
    const Case cases[] = {
        {"root.pem", {L"Store Test Root"}, {}},
        {"ca.pem", {}, {L"Store Test Issuing CA"}},
        // Subject equals issuer, but the root's key signed it.
        {"forged.pem", {}, {L"Store Test Root"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        // TearDown comes first: a second SetUp alone would save the current test folder as the
        // previous value, and the last TearDown would then restore that folder instead of the
        // setting from before the test.
        TearDown();
        SetUp();
        SystemStoreWindows my(L"MY", false);
        const RootCertificate record = CertificatesTools::ConvertRootCertificate(Text(c.file));
        my.ImportRootCertificate(record);
        // The expected lists hold one name, so the second import must neither add a copy nor raise
        // an error.
        my.ImportRootCertificate(record);
        EXPECT_EQ(Names(L"Root"), c.root);
        EXPECT_EQ(Names(L"CA"), c.ca);
        EXPECT_TRUE(Names(L"MY").empty());
    }
}

// Three refusals: an empty record is 218, a root handed directly to "MY" is 217, and so is a store
// that cannot be opened. ErrorOf overwrites `message` at each failure, so the text is compared
// after each call.
TEST_F(CertStoreTest, RootRecordsAndStoresThatTakeNoRoots)
{
    SystemStoreWindows my(L"MY", false);
    std::wstring message;
    EXPECT_EQ(ErrorOf([&] { my.ImportRootCertificate(RootCertificate()); }, &message), 218);
    EXPECT_EQ(message, L"Importing root cert is empty!");
    CSPApi::CertHandle root = CSPApi::CreateCertContext(Der("root.pem"));
    // ImportRootCert works on the object's own store, whereas ImportRootCertificate picks the
    // store from the certificate. "MY" therefore refuses here what the other method would route to
    // "Root".
    EXPECT_EQ(ErrorOf([&] { my.ImportRootCert(root.get()); }, &message), 217);
    EXPECT_EQ(message, L"Can not import root cert to 'MY' store!");
    EXPECT_EQ(ErrorOf([] { SystemStoreWindows(L"Nowhere", true); }, &message), 217);
    EXPECT_EQ(message, L"Store Nowhere can not be opened");
}

// With a key passed in, the import needs no placeholder: "REQUEST" is empty here. The issuer texts
// are candidates; the one that issued the certificate is taken along to "CA", and a candidate that
// did not is passed over.
TEST_F(CertStoreTest, CertificateWithKeyCarriesTheKeyAndBringsItsIssuer)
{
    SoftwareKey key(L"container-7");
    key.SetKeySpec(Sign);
    SystemStoreWindows my(L"MY", false);
    // The stranger among the issuers issued nothing; the issuing CA goes to "CA".
    my.ImportCertificate(Text("user.pem").c_str(), {Text("other.pem"), Text("ca.pem")}, &key);
    auto installed = SystemStoreWindows(L"MY", true).EnumerateCerts();
    ASSERT_EQ(installed.size(), 1u);
    const KeyInfo info = installed[0]->GetPrivateKeyInfo();
    EXPECT_TRUE(info.hasKey);
    EXPECT_EQ(info.keyName, L"container-7");
    EXPECT_EQ(Names(L"CA"), std::vector<std::wstring>{L"Store Test Issuing CA"});

    // No issuer among the texts: the certificate alone, no error.
    my.ImportCertificate(Text("root.pem").c_str(), {Text("other.pem")}, &key);
    // The user certificate from above and the root, which stays in "MY" because ImportCertificate
    // does not route by self-signature.
    EXPECT_EQ(Names(L"MY").size(), 2u);
}

// The store object is "MY", yet the partner goes to "AddressBook". No key is asked for:
// ImportCertificate refuses the same other.pem with error 217.
TEST_F(CertStoreTest, PartnerCertificatesEndInTheAddressBook)
{
    SystemStoreWindows my(L"MY", false);
    my.ImportPartnerCertificate(Text("other.pem").c_str());
    EXPECT_TRUE(Names(L"MY").empty());
    EXPECT_EQ(Names(L"AddressBook"), std::vector<std::wstring>{L"Eva Svobodova"});
}

TEST_F(CertStoreTest, CertificateFindsItsKeyThroughTheProvider)
{
    SoftwareProvider provider;
    auto key = std::make_shared<SoftwareKey>(L"user-key", SoftwareKey::ReadKey(s_dir->Path() + "/user.key"));
    provider.keys.push_back(key);
    // Without a key-provider property the public key finds it.
    CertificateWindows user(Der("user.pem"), &provider);
    // GetPrivateKeyInfo goes by the key-provider property, and there is none; GetPrivateKey goes
    // on to ask the provider. The two can therefore disagree about the same certificate.
    EXPECT_FALSE(user.GetPrivateKeyInfo().hasKey);
    std::unique_ptr<IPrivateKey> found = user.GetPrivateKey();
    ASSERT_TRUE(found);
    EXPECT_EQ(found->GetName(), L"user-key");
    EXPECT_FALSE(CertificateWindows(Der("other.pem"), &provider).GetPrivateKey());
    EXPECT_FALSE(CertificateWindows(Der("user.pem"), nullptr).GetPrivateKey());

    // A CA certificate is deleted as a root, any other without key as a partner.
    CertificateWindows(Der("ca.pem"), &provider).DeleteCertificate();
    CertificateWindows(Der("partner.pem"), &provider).DeleteCertificate();
    ASSERT_EQ(provider.deletedRoots.size(), 1u);
    EXPECT_EQ(CertificatesTools::PemToDer(provider.deletedRoots[0]), Der("ca.pem"));
    ASSERT_EQ(provider.deletedPartners.size(), 1u);
    EXPECT_EQ(CertificatesTools::PemToDer(provider.deletedPartners[0]), Der("partner.pem"));

    // A certificate kept after its provider went answers 102, as a key does.
    auto gone = std::make_unique<SoftwareProvider>();
    // The certificate gets a plain pointer and does not keep the provider alive. After reset it
    // must notice that the provider is gone and raise 102 instead of following the pointer.
    CertificateWindows orphan(Der("user.pem"), gone.get());
    gone.reset();
    EXPECT_EQ(ErrorOf([&] { orphan.GetPrivateKey(); }), 102);
    EXPECT_EQ(ErrorOf([&] { orphan.DeleteCertificate(); }), 102);

    CertificateWindows replaced(Der("user.pem"), nullptr);
    // Three bytes are no certificate. The failed import must leave the old content whole, which
    // the next line checks.
    EXPECT_NE(ErrorOf([&] { replaced.Import(CertificatesTools::Bytes{1, 2, 3}); }), 0);
    EXPECT_EQ(replaced.Export(), Der("user.pem"));
    replaced.ImportPEM(Text("other.pem").c_str());
    EXPECT_EQ(replaced.Export(), Der("other.pem"));
}

// A certificate is handled once more than `days` days have passed since its notAfter; a negative
// number reaches into the future. With 30, the one expired 31 days ago goes and the one at 29 days
// 23 hours stays. With 0, both go. With -7, the one with 3 days left goes too, while the one with
// 30 days left stays.
TEST_F(CertStoreTest, ExpiredCertificateCleanupByDaysAfterNotAfter)
{
    const std::string dir = s_dir->Path();
    // openssl ca takes explicit start and end dates, also past ones. It works on a database: the
    // index may be empty but must exist, and the serial file holds the next number in hexadecimal.
    TestSupport::WriteText(dir + "/ca.cnf", "[ca]\ndefault_ca=test\n[test]\ndatabase=index.txt\nnew_certs_dir=.\n"
                                            "serial=serial\ndefault_md=sha256\npolicy=any\nunique_subject=no\n"
                                            "[any]\ncommonName=supplied\n");
    TestSupport::WriteText(dir + "/index.txt", "");
    TestSupport::WriteText(dir + "/serial", "1000\n");
    struct Dated {
        const char* name;
        int64_t notAfter; // seconds from now
    };
    const int64_t day = 86400;
    const Dated dated[] = {
        {"expired-29d23h", -(29 * day + 23 * 3600)},
        {"expired-31d", -31 * day},
        {"expires-in-3d", 3 * day},
        {"expires-in-30d", 30 * day},
    };
    for (const Dated& d : dated) {
        ASSERT_TRUE(Ssl({"req", "-new", "-newkey", "rsa:2048", "-nodes", "-keyout", std::string(d.name) + ".key",
                         "-out", std::string(d.name) + ".csr", "-subj", std::string("/CN=") + d.name}));
        ASSERT_TRUE(Ssl({"ca", "-batch", "-notext", "-config", "ca.cnf", "-cert", "root.pem", "-keyfile",
                         "root.key", "-in", std::string(d.name) + ".csr", "-out", std::string(d.name) + ".pem",
                         "-startdate", GeneralizedTime(-100 * day), "-enddate", GeneralizedTime(d.notAfter)}));
    }
    struct Case {
        int days;
        std::vector<std::wstring> handled;
    };
    const Case cases[] = {
        {30, {L"expired-31d"}},
        {0, {L"expired-29d23h", L"expired-31d"}},
        {-7, {L"expired-29d23h", L"expired-31d", L"expires-in-3d"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.days);
        TearDown();
        SetUp();
        for (const Dated& d : dated)
            SystemStoreWindows(L"AddressBook", false).AddCert(Der(std::string(d.name) + ".pem"));
        // These certificates have no key and are no authorities, so their deletion arrives at the
        // provider as that of partners.
        SoftwareProvider provider;
        SystemStoreWindows book(L"AddressBook", true);
        CertStoreWindows store(book.GetStoreHandle(), &provider);
        store.DeleteExpiredCerts(c.days);
        std::vector<std::wstring> handled;
        for (const std::string& pem : provider.deletedPartners)
            handled.push_back(QelCrypt2Lib::X509Certificate(pem.c_str()).GetSubjectName().GetCommonName());
        std::sort(handled.begin(), handled.end());
        EXPECT_EQ(handled, c.handled);
    }

    // The stores of the last round are still in place with all four certificates, since the
    // provider merely noted the deletions. The recorder starts here and catches the log of this
    // enumeration.
    PKI2Test::InstalledRecorder recorder;
    CertStoreWindows book(SystemStoreWindows(L"AddressBook", true).GetStoreHandle(), nullptr);
    EXPECT_EQ(book.EnumerateValidCerts().size(), 2u);
    bool counted = false;
    for (const std::wstring& line : recorder.host.Texts())
        counted = counted || line.find(L"From 4 certs are 2 valid.") != std::wstring::npos;
    EXPECT_TRUE(counted);
}

// The memory store takes certificates without a known key, where a system store refuses them, and
// keeps them in the order of import.
TEST_F(CertStoreTest, MemoryStoreFiltersByIssuerValidityAndFinds)
{
    CertStoreMemory store(nullptr);
    store.ImportCertificate(Text("user.pem").c_str(), {}, false);
    store.ImportCertificate(Text("other.pem").c_str(), {}, false);
    store.ImportRootCertificate(CertificatesTools::ConvertRootCertificate(Text("ca.pem")));

    // Of the three, ca.pem issued user.pem alone: other.pem is self-signed, and ca.pem itself
    // comes from the root.
    auto issued = store.EnumerateCerts(ICertStore::TextList{Text("ca.pem")});
    ASSERT_EQ(issued.size(), 1u);
    EXPECT_EQ(issued[0]->Export(), Der("user.pem"));
    // An empty issuer list matches nothing, whereas leaving the argument out gives the whole
    // store.
    EXPECT_TRUE(store.EnumerateCerts(ICertStore::TextList{}).empty());
    EXPECT_EQ(store.EnumerateValidCerts().size(), 3u);

    auto found = store.FindCertificate(QelCrypt2Lib::X509Certificate(Text("other.pem").c_str()));
    ASSERT_TRUE(found);
    EXPECT_EQ(found->Export(), Der("other.pem"));
    EXPECT_FALSE(store.FindCertificate(QelCrypt2Lib::X509Certificate(Text("root.pem").c_str())));
    // Imported last, without a key.
    auto all = store.EnumerateCerts();
    ASSERT_EQ(all.size(), 3u);
    EXPECT_EQ(all[2]->Export(), Der("ca.pem"));
    EXPECT_FALSE(all[2]->GetPrivateKeyInfo().hasKey);

    testing::internal::CaptureStdout();
    store.PrintCertStore();
    EXPECT_EQ(testing::internal::GetCapturedStdout(),
              "cert: Jan Novak\ncert: Eva Svobodova\ncert: Store Test Issuing CA\n"
              "------------------------------\ncelkem 3 certifikatu\n");
}

// The qualified call bypasses virtual dispatch and runs the base class's import, which works
// through the provider: user.pem matches a key and is handed to that key, other.pem matches none
// and is kept as a partner.
TEST_F(CertStoreTest, BaseImportPairsTheKeyOrKeepsAPartner)
{
    SoftwareProvider provider;
    auto key = std::make_shared<SoftwareKey>(L"user-key", SoftwareKey::ReadKey(s_dir->Path() + "/user.key"));
    provider.keys.push_back(key);
    CertStoreMemory store(&provider);
    store.ICertStore::ImportCertificate(Text("user.pem").c_str(), {}, false);
    EXPECT_EQ(key->certificate, Der("user.pem"));
    store.ICertStore::ImportCertificate(Text("other.pem").c_str(), {}, false);
    ASSERT_EQ(provider.partners.size(), 1u);
    EXPECT_EQ(CertificatesTools::PemToDer(provider.partners[0]), Der("other.pem"));
}

// The fallback store is built from what the provider holds: first the certificate set on its key,
// then the partner.
TEST_F(CertStoreTest, ProviderWithoutStoreOffersItsKeysAndPartnersInMemory)
{
    SoftwareProvider provider;
    auto key = std::make_shared<SoftwareKey>(L"user-key", SoftwareKey::ReadKey(s_dir->Path() + "/user.key"));
    key->certificate = Der("user.pem");
    provider.keys.push_back(key);
    provider.partners.push_back(Text("partner.pem"));
    std::unique_ptr<ICertStore> store = provider.HandleUnsupportedCertStore();
    auto all = store->EnumerateCerts();
    ASSERT_EQ(all.size(), 2u);
    EXPECT_EQ(all[0]->Export(), Der("user.pem"));
    std::unique_ptr<IPrivateKey> owned = all[0]->GetPrivateKey();
    ASSERT_TRUE(owned);
    EXPECT_EQ(owned->GetName(), L"user-key");
    // The certificate gives out a key object of its own, which the caller owns and may release
    // without touching the provider's key.
    EXPECT_NE(owned.get(), key.get());
    EXPECT_EQ(all[1]->Export(), Der("partner.pem"));
    EXPECT_FALSE(all[1]->GetPrivateKey());
}

namespace {

// A key that counts its deletions, shared by its clones.
class CountedKey : public TestKey {
public:
    CountedKey(const wchar_t* name, std::shared_ptr<int> deleted) : TestKey(name), m_deleted(std::move(deleted)) {}
    void DeleteKey() override { ++*m_deleted; }
    std::unique_ptr<IPrivateKey> Clone() const override
    {
        // The clone gets the same counter. Certificates hand out clones of their key, so a
        // deletion happens on a clone, and a count kept inside the object would be lost with it.
        return std::make_unique<CountedKey>(m_keyName.c_str(), m_deleted);
    }

private:
    std::shared_ptr<int> m_deleted;
};

} // namespace

// One certificate expired two days ago, the other is valid for another day, and each has a key.
// The container of the expired one must go and the other stay.
TEST_F(CertStoreTest, ContainersOfExpiredCertificatesGoAfterTheQuestion)
{
    const std::string dir = s_dir->Path();
    // Own index and serial files keep this apart from the other test that runs openssl ca in the
    // same folder. Serials start at 2000 instead of 1000, so the copies openssl names after the
    // serial do not overwrite each other.
    TestSupport::WriteText(dir + "/cont.cnf", "[ca]\ndefault_ca=test\n[test]\ndatabase=cont-index.txt\n"
                                              "new_certs_dir=.\nserial=cont-serial\ndefault_md=sha256\npolicy=any\n"
                                              "unique_subject=no\n[any]\ncommonName=supplied\n");
    TestSupport::WriteText(dir + "/cont-index.txt", "");
    TestSupport::WriteText(dir + "/cont-serial", "2000\n");
    const int64_t day = 86400;
    for (const auto& [name, notAfter] : {std::make_pair("cont-expired", -2 * day), std::make_pair("cont-valid", day)}) {
        ASSERT_TRUE(Ssl({"req", "-new", "-newkey", "rsa:2048", "-nodes", "-keyout", std::string(name) + ".key", "-out",
                         std::string(name) + ".csr", "-subj", std::string("/CN=") + name}));
        ASSERT_TRUE(Ssl({"ca", "-batch", "-notext", "-config", "cont.cnf", "-cert", "root.pem", "-keyfile", "root.key",
                         "-in", std::string(name) + ".csr", "-out", std::string(name) + ".pem", "-startdate",
                         GeneralizedTime(-10 * day), "-enddate", GeneralizedTime(notAfter)}));
    }
    const auto deleted = std::make_shared<int>(0);
    CertStoreMemory store(nullptr);
    for (const char* name : {"cont-expired", "cont-valid"})
        store.Add(CertificateMemory(QelCrypt2Lib::X509Certificate(Text(std::string(name) + ".pem").c_str()),
                                    std::make_unique<CountedKey>(L"container", deleted)));
    // GlobalOpts is one object for the whole process. The flag skips the question for this call
    // and is cleared right after, so that later tests do not inherit it.
    GlobalOpts::GetInstance().m_guiFlags |= GlobalOpts::NoDeleteContainerQuestion;
    store.DeleteContsWithExpiredCerts();
    GlobalOpts::GetInstance().m_guiFlags &= ~GlobalOpts::NoDeleteContainerQuestion;
    // Both keys count into the same number, so 1 shows that the valid certificate's container was
    // left alone.
    EXPECT_EQ(*deleted, 1);

    // An expired certificate without a key names itself.
    CertStoreMemory keyless(nullptr);
    keyless.Add(CertificateMemory(QelCrypt2Lib::X509Certificate(Text("cont-expired.pem").c_str()), nullptr));
    try {
        keyless.DeleteContsWithExpiredCerts();
        ADD_FAILURE() << "no exception";
    } catch (const QelPKI2Exception& e) {
        EXPECT_EQ(e.GetErrorNumber(), 101);
        // Compared up to the bracket, because the identity string that follows holds the end date,
        // which changes from run to run.
        EXPECT_EQ(e.GetErrorMessage().rfind(
                      L"ICertStore::DeleteContsWithExpiredCerts failed to GetPrivateKey for cert with IdString: [", 0),
                  0u);
    }
}

// The dialog is scripted: ChooseNext and ChooseNothingNext set the answer for the next call and
// must come before it. A choice comes back as a certificate, no choice as null.
TEST_F(CertStoreTest, CertificateChosenInTheDialogIsReturned)
{
    PKI2Test::ScopedCertSysDialogs dialogs;
    CertStoreMemory memory(nullptr);
    memory.ImportCertificate(Text("user.pem").c_str(), {}, false);
    memory.ImportCertificate(Text("other.pem").c_str(), {}, false);
    dialogs->ChooseNext(Der("other.pem"));
    std::unique_ptr<ICertificate> chosen = memory.SelectCertificateDialog();
    ASSERT_TRUE(chosen);
    EXPECT_EQ(chosen->Export(), Der("other.pem"));
    ASSERT_EQ(dialogs->offered.back().size(), 2u);
    dialogs->ChooseNothingNext();
    EXPECT_FALSE(memory.SelectCertificateDialog());

    // A Windows store offers its own handle's certificates.
    SystemStoreWindows(L"AddressBook", false).AddCert(Der("user.pem"));
    SystemStoreWindows(L"AddressBook", false).AddCert(Der("other.pem"));
    // Opened after both certificates were added through other store objects, so the dialog shows
    // what the store itself holds.
    SystemStoreWindows book(L"AddressBook", true);
    dialogs->ChooseNext(Der("user.pem"));
    chosen = book.SelectCertificateDialog();
    ASSERT_TRUE(chosen);
    EXPECT_EQ(chosen->Export(), Der("user.pem"));
    dialogs->ChooseNothingNext();
    EXPECT_FALSE(book.SelectCertificateDialog());
}
