// The certificate filter of the selection dialog and the choice over a
// store: serial numbers, issuer names, key usage, profile and role rules,
// the friendly name, and when the chooser is shown at all.
#include <gtest/gtest.h>

#include <cstdlib>

#include "RegistrySandbox.h"
#include "RoleCertificates.h"
#include "SavedEnvironment.h"
#include "ScriptedChooser.h"
#include "platform/CryptoApiCertContext.h"
#include "platform/CryptoApiStore.h"
#include "signer/TResource.h"
#include "signer/TUtil.h"
#include "signer/certificates/TSelectCertDlg.h"

namespace {


class SelectCert : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        s_dir = new TestSupport::TempDir;
        using RoleCertificates::Make;
        const std::string usage = "keyUsage=digitalSignature";
        s_certs = new std::vector<TCertInfo>{
            Make(*s_dir, "hex", "/CN=Hex Serial/O=Qel", {"-set_serial", "0x1A2B", "-addext", usage}),
            Make(*s_dir, "dec", "/CN=Other Serial/O=Qel", {"-set_serial", "6700", "-addext", usage}),
            Make(*s_dir, "zero", "/CN=Leading Zero/O=Qel", {"-set_serial", "0xC1A2B3", "-addext", usage}),
            Make(*s_dir, "nousage", "/CN=No Usage/O=Qel", {}),
            Make(*s_dir, "pair", "/CN=Jana Qualified/O=Qel",
                 {"-addext", usage, "-addext", "1.3.6.1.5.5.7.1.3=DER:300A3008060604008E460101", "-addext",
                  "1.3.6.1.4.1.58213.4.3=ASN1:UTF8String:4200123"}),
            Make(*s_dir, "idp", "/CN=Idp Login/O=Qel",
                 {"-addext", usage, "-addext", "certificatePolicies=1.3.6.1.4.1.58213.10.2.74.1.3"}),
            Make(*s_dir, "idp4", "/CN=Idp Other/O=Qel",
                 {"-addext", usage, "-addext", "certificatePolicies=1.3.6.1.4.1.58213.10.4.74.1.3"}),
            Make(*s_dir, "enc", "/CN=Only Encipherment/O=Qel", {"-addext", "keyUsage=keyEncipherment"}),
        };
    }
    static void TearDownTestSuite() {
        delete s_certs;
        s_certs = nullptr;
        delete s_dir;
        s_dir = nullptr;
    }
    void SetUp() override { TResource::GetInstance()->SetLanguage(2); }

    static const TCertInfo& Cert(size_t index) { return (*s_certs)[index]; }
    // Whether the filter offers the certificate, and the friendly name it gave.
    bool Offered(const TCertInfo& record, TCertSelFilter filter, std::u16string* friendlyName = nullptr) {
        filter.api = &api;
        qelwin::PCCERT_CONTEXT context = api.GetCertContext(record);
        EXPECT_NE(context, nullptr);
        const bool offered = TSelectCertDlg::SelectCertificateFilterProc(context, nullptr, &filter) != 0;
        if (friendlyName != nullptr) {
            friendlyName->clear();
            char16_t buffer[256] = {};
            qelwin::DWORD length = sizeof buffer;
            if (qelwin::CertGetCertificateContextProperty(context, qelwin::CERT_FRIENDLY_NAME_PROP_ID, buffer, &length))
                *friendlyName = buffer;
        }
        qelwin::CertFreeCertificateContext(context);
        return offered;
    }
    qelwin::HCERTSTORE Store(const std::vector<TCertInfo>& records) { return api.CreateMemoryStore(records); }

    static TestSupport::TempDir* s_dir;
    static std::vector<TCertInfo>* s_certs;
    TCryptoapi api;
};

TestSupport::TempDir* SelectCert::s_dir = nullptr;
std::vector<TCertInfo>* SelectCert::s_certs = nullptr;

enum { kHex, kDec, kZero, kNoUsage, kPair, kIdp, kIdp4, kEnc };

TEST_F(SelectCert, FilterTable) {
    struct Case {
        const char* what;
        size_t cert;
        TCertSelFilter filter;
        bool offered;
    };
    auto serials = [](std::vector<std::string> list) {
        TCertSelFilter f;
        f.serialNumbers = std::move(list);
        return f;
    };
    auto issuer = [](const std::string& dn) {
        TCertSelFilter f;
        f.issuerDN = dn;
        return f;
    };
    auto role = [](uint32_t profile, uint32_t r) {
        TCertSelFilter f;
        f.appProfile = profile;
        f.role = r;
        return f;
    };
    TCertSelFilter signatureUsage;
    signatureUsage.keyUsage = 0xC0;
    TCertSelFilter qualifiedOnly;
    qualifiedOnly.selectionFlags = 9;
    const std::string zeroDecimal = std::to_string(0xC1A2B3);
    const Case cases[] = {
        // 0x1A2B is 6699.
        {"hex entry", kHex, serials({"0X1A2B"}), true},
        {"decimal entry", kHex, serials({"6699"}), true},
        {"lower-case hex entry matches neither form", kHex, serials({"0x1a2b"}), false},
        {"hex entry, other serial", kDec, serials({"0X1A2B"}), false},
        {"decimal entry, other serial", kDec, serials({"6699"}), false},
        {"second entry", kDec, serials({"6699", "6700"}), true},
        {"leading zero left out", kZero, serials({"0XC1A2B3"}), false},
        {"leading zero written", kZero, serials({"0X00C1A2B3"}), true},
        {"leading zero, decimal", kZero, serials({zeroDecimal}), true},
        {"issuer exact", kHex, issuer(Cert(kHex).issuerDn), true},
        {"issuer in other case", kHex, issuer(TUtil::ToUpper(Cert(kHex).issuerDn)), false},
        {"no key usage extension allows every use", kNoUsage, TCertSelFilter(), true},
        {"no key usage extension, signature roles", kNoUsage, signatureUsage, true},
        {"usage bits that do not meet", kEnc, signatureUsage, false},
        {"profile 1 role 1 takes the qualified pair", kPair, role(1, 1), true},
        {"profile 1 role 0 refuses the qualified pair", kPair, role(1, 0), false},
        {"profile 2 role 4 refuses the qualified pair", kPair, role(2, 4), false},
        {"no profile role 0 takes it", kPair, role(0, 0), true},
        {"identity provider policy", kIdp, role(0, 5), true},
        {"other policy branch", kIdp4, role(0, 5), false},
        {"qualified only", kPair, qualifiedOnly, true},
        {"qualified only, not qualified", kHex, qualifiedOnly, false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(Offered(Cert(c.cert), c.filter), c.offered) << c.what;
}

TEST_F(SelectCert, KeyLinkRequiredWhenAsked) {
    TCertSelFilter filter;
    filter.requireKeyProvInfo = 1;
    EXPECT_FALSE(Offered(Cert(kHex), filter));
    TCertInfo linked = Cert(kHex);
    linked.key.providerName = "Microsoft Strong Cryptographic Provider";
    linked.key.containerName = "hex";
    EXPECT_TRUE(Offered(linked, filter));
}

TEST_F(SelectCert, ProfileSigningCertificateNamed) {
    TCertSelFilter filter;
    filter.appProfile = 1;
    filter.role = 1;
    filter.setFriendlyName = 1;
    std::u16string name;
    ASSERT_TRUE(Offered(Cert(kPair), filter, &name));
    EXPECT_EQ(name, u"Jana Qualified, signature");
    // Not a pair certificate: no label.
    ASSERT_TRUE(Offered(Cert(kHex), filter, &name));
    EXPECT_EQ(name, u"");
}

TEST_F(SelectCert, OneEligibleTakenWithoutChooser) {
    ScriptedChooser chooser(0);
    TSelectCertDlg dialog(api);
    TCertSelTexts texts;
    TCertSelFilter filter;
    filter.serialNumbers = {"6700"};
    qelwin::HCERTSTORE store = Store({Cert(kHex), Cert(kDec), Cert(kZero)});
    ASSERT_NE(store, nullptr);
    TCertInfo record;
    EXPECT_EQ(dialog.SelectCertificate(store, texts, filter, record, false), 0);
    EXPECT_EQ(record.der, Cert(kDec).der);
    EXPECT_EQ(chooser.calls, 0);
    // Always shown: the chooser offers the one certificate.
    record.Clear();
    EXPECT_EQ(dialog.SelectCertificate(store, texts, filter, record, true), 0);
    EXPECT_EQ(chooser.calls, 1);
    ASSERT_EQ(chooser.shown.rows.size(), 1u);
    EXPECT_EQ(record.der, Cert(kDec).der);
    qelwin::CertCloseStore(store, 0);
}

TEST_F(SelectCert, ChooserRowsTextsAndPreselection) {
    ScriptedChooser chooser(1);
    TSelectCertDlg dialog(api);
    TCertSelTexts texts;
    texts.title = u"Select a certificate";
    texts.displayText = u"Pick one.";
    TCertSelFilter filter;
    filter.preselectSubjectDN = Cert(kZero).subjectDn;
    qelwin::HCERTSTORE store = Store({Cert(kHex), Cert(kDec), Cert(kZero)});
    TCertInfo record;
    EXPECT_EQ(dialog.SelectCertificate(store, texts, filter, record, false), 0);
    EXPECT_EQ(chooser.shown.title, u"Select a certificate");
    EXPECT_EQ(chooser.shown.displayText, u"Pick one.");
    ASSERT_EQ(chooser.shown.rows.size(), 3u);
    ASSERT_GE(chooser.shown.preselected, 0);
    const auto& preselected = chooser.shown.rows[static_cast<size_t>(chooser.shown.preselected)].certificate.Encoded();
    EXPECT_EQ(std::vector<uint8_t>(preselected.begin(), preselected.end()), Cert(kZero).der);
    const auto& second = chooser.shown.rows[1].certificate.Encoded();
    EXPECT_EQ(record.der, std::vector<uint8_t>(second.begin(), second.end()));
    qelwin::CertCloseStore(store, 0);
}

TEST_F(SelectCert, Codes) {
    TSelectCertDlg dialog(api);
    TCertSelTexts texts;
    TCertSelFilter filter;
    TCertInfo record;
    {
        // Nothing eligible: 51 before any chooser is asked.
        ScriptedChooser chooser(0);
        qelwin::HCERTSTORE empty = Store({});
        EXPECT_EQ(dialog.SelectCertificate(empty, texts, filter, record, true), 51);
        qelwin::CertCloseStore(empty, 0);
        EXPECT_EQ(dialog.SelectFromList(texts, filter, {}, record, true), 5004);
        EXPECT_EQ(chooser.calls, 0);
    }
    qelwin::HCERTSTORE store = Store({Cert(kHex), Cert(kDec)});
    // No chooser installed: not available.
    EXPECT_EQ(dialog.SelectCertificate(store, texts, filter, record, false), 9);
    {
        ScriptedChooser closed(-1);
        EXPECT_EQ(dialog.SelectCertificate(store, texts, filter, record, false), 12);
    }
    qelwin::CertCloseStore(store, 0);
    EXPECT_FALSE(TSelectCertDlg::StartCertManager(nullptr));
}

TEST_F(SelectCert, FromSystemStore) {
    SavedEnvironment saved({"XDG_DATA_HOME"});
    RegistrySandbox sandbox;
    setenv("XDG_DATA_HOME", (sandbox.Dir() / "data").c_str(), 1);
    TSelectCertDlg dialog(api);
    TCertSelTexts texts;
    TCertSelFilter filter;
    TCertInfo record;
    RoleCertificates::AddToStore(L"AddressBook", Cert(kDec));
    EXPECT_EQ(dialog.SelectFromSystemStore(texts, filter, record, false, u"AddressBook"), 0);
    EXPECT_EQ(record.der, Cert(kDec).der);
}

} // namespace
