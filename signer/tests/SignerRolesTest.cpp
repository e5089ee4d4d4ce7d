// The engine's roles: renewal state under the notice and warning days, a
// renewed certificate taking the place of an expiring one, certificate
// values against openssl, the renewal texts, PEM setting and the dialog
// choice of a role.
#include <gtest/gtest.h>

#include <cstdlib>

#include "RegistrySandbox.h"
#include "RoleCertificates.h"
#include "SavedEnvironment.h"
#include "ScriptedChooser.h"
#include "platform/FileTime.h"
#include "signer/TResource.h"
#include "signer/TSigner.h"
#include "signer/TUtil.h"

namespace {

// Takes the engine's certificate roles from the store to the user: when renewal is due, which
// certificate a role uses, what its values and renewal texts say, and how one is set by PEM or
// dialog. Four certificates are made once for the suite and put into the sandbox's stores by the
// tests that need them. A role remembers its certificate, so most tests set one and read it back
// through the engine. Times are counted from now in FILETIME units.
constexpr int64_t kDay = 864000000000LL;
// The margin added to whole days, so that the time a test takes does not tip a count to the next
// lower day.
constexpr int64_t kHour = kDay / 24;


class SignerRoles : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        s_dir = new TestSupport::TempDir;
        using RoleCertificates::Make;
        // Shared by the first two certificates, which differ in serial number and end, 5 and 60
        // days ahead. The same holder is what lets the second stand for a renewal of the first.
        const std::string holder = "/CN=Petr Holder/serialNumber=QEL - 555/O=Qel";
        // The order must match the enum below, whose values are the indexes into this list.
        s_certs = new std::vector<TCertInfo>{
            Make(*s_dir, "old", holder, {"-set_serial", "0x0101", "-addext", "keyUsage=digitalSignature"}, "5"),
            Make(*s_dir, "new", holder, {"-set_serial", "0x0102", "-addext", "keyUsage=digitalSignature"}, "60"),
            Make(*s_dir, "values", "/CN=Values/O=Qel",
                 {"-set_serial", "0xC1A2B3", "-addext", "subjectKeyIdentifier=hash"}),
            Make(*s_dir, "other", "/CN=Other Signer/O=Qel", {"-set_serial", "77"}),
        };
    }
    static void TearDownTestSuite() {
        delete s_certs;
        s_certs = nullptr;
        delete s_dir;
        s_dir = nullptr;
    }
    SignerRoles() : saved_({"XDG_DATA_HOME"}) {
        // Points the data folder into the sandbox, away from the user's own. The variable was
        // handed to saved_ in the initializer list, before this change.
        setenv("XDG_DATA_HOME", (sandbox_.Dir() / "data").c_str(), 1);
        TResource::GetInstance()->SetLanguage(2);
        // Created here and not as a plain member, because members are constructed before this body
        // runs and the engine would then start without the new folder and language.
        engine_ = std::make_unique<TSigner>();
    }

    static const TCertInfo& Cert(size_t index) { return (*s_certs)[index]; }
    // A record of the certificate ending `days` days and an hour from now.
    static TCertInfo Ending(int64_t days, const std::string& name = "Jana Novak") {
        // Borrows a real certificate's record; only the name, the dates and the successor states
        // are replaced, so its encoded bytes do not match them.
        TCertInfo record = Cert(2);
        record.subjectName = name;
        record.notBefore = static_cast<uint64_t>(qelwin::FileTimeNowUtc() - 400 * kDay);
        // The hour always points away from zero: 10 becomes 10 days and an hour ahead, -3 becomes
        // 3 days and an hour ago. Dropping the fraction then gives back exactly the number asked
        // for.
        record.notAfter = static_cast<uint64_t>(qelwin::FileTimeNowUtc() + days * kDay + (days < 0 ? -kHour : kHour));
        // Starts without successors, so a test sees only the states it adds itself.
        record.requestStates.clear();
        return record;
    }
    // Converts to local time first, because the texts show the user's date, which near midnight is
    // not the UTC one.
    static std::u16string ShortDate(uint64_t utc) {
        return TUtil::MultiByteToWide(TUtil::FormatDateLocal(1, qelwin::FileTimeToLocalFileTime(utc)), 0);
    }
    static std::u16string LongDate(uint64_t utc) { return TUtil::MultiByteToWide(TUtil::FileTimeText(utc, 5), 0); }

    static TestSupport::TempDir* s_dir;
    static std::vector<TCertInfo>* s_certs;
    // Declared first among the members, so it is destroyed last, after the engine and the sandbox.
    SavedEnvironment saved_;
    RegistrySandbox sandbox_;
    std::unique_ptr<TSigner> engine_;
};

TestSupport::TempDir* SignerRoles::s_dir = nullptr;
std::vector<TCertInfo>* SignerRoles::s_certs = nullptr;

// Indexes for Cert, in the order in which SetUpTestSuite makes the certificates.
enum { kOld, kNew, kValues, kOther };

TEST_F(SignerRoles, RenewalRequiredByNoticeAndWarningDays) {
    engine_->SetCertDaysToExpireNotice(21);
    engine_->SetCertDaysToExpireWarning(7);
    struct Case {
        int64_t days;
        bool result;
        bool notice;
        bool warning;
    };
    // With 21 and 7 days set, 30 lies outside both periods, 10 inside the notice only and 5 inside
    // both. A warning therefore comes with a notice.
    for (const Case& c : {Case{30, false, false, false}, Case{10, true, true, false}, Case{5, true, true, true}}) {
        int32_t days = -1;
        int32_t renewal = -1;
        // The flags start as true, so the false ones show that the call writes them.
        bool notice = true;
        bool warning = true;
        EXPECT_EQ(engine_->IsRenewalRequired(Ending(c.days), days, renewal, notice, warning), c.result) << c.days;
        EXPECT_EQ(days, c.days);
        EXPECT_EQ(notice, c.notice) << c.days;
        EXPECT_EQ(warning, c.warning) << c.days;
        // The renewal count equals the days left when renewal is due; otherwise it is the smallest
        // integer, which cannot be mistaken for a number of days.
        EXPECT_EQ(renewal, c.result ? c.days : INT32_MIN) << c.days;
    }
    // A renewed certificate already issued: its end counts, and no notice is
    // due; a renewal pending for ten days gives the warning.
    TCertInfo renewed = Ending(5);
    TNextCertState issued;
    issued.certIssued = 1;
    issued.issuedAndValid = 1;
    issued.notAfter = static_cast<uint64_t>(qelwin::FileTimeNowUtc() + 100 * kDay + kHour);
    renewed.requestStates = {issued};
    int32_t successorDays = 0;
    int32_t successorRenewal = 0;
    bool successorNotice = true;
    bool successorWarning = true;
    // No renewal is required although 5 days is inside both periods. The days still describe the
    // certificate itself, while the renewal count is the successor's 100.
    EXPECT_FALSE(engine_->IsRenewalRequired(renewed, successorDays, successorRenewal, successorNotice, successorWarning));
    EXPECT_EQ(successorDays, 5);
    EXPECT_EQ(successorRenewal, 100);
    EXPECT_FALSE(successorNotice);
    TNextCertState pending;
    pending.fromCard = 1;
    // Ten days and an hour ago, so the age comes out as 10 whole days.
    pending.containerTime = static_cast<uint64_t>(qelwin::FileTimeNowUtc() - 10 * kDay - kHour);
    renewed.requestStates = {pending};
    EXPECT_TRUE(engine_->IsRenewalRequired(renewed, successorDays, successorRenewal, successorNotice, successorWarning));
    // Here the count is the age of the pending container, not days left: 10, where the certificate
    // itself still has 5.
    EXPECT_EQ(successorRenewal, 10);
    EXPECT_TRUE(successorWarning);
    EXPECT_TRUE(successorNotice);

    // Both periods off: nothing is looked at, the outputs stay.
    engine_->SetCertDaysToExpireNotice(0);
    engine_->SetCertDaysToExpireWarning(0);
    // Values the call would not produce, since two days left would fall inside both periods if
    // these were not off. Callers must preset the outputs, as this way out does not.
    int32_t days = 99;
    int32_t renewal = 99;
    bool notice = true;
    bool warning = true;
    EXPECT_FALSE(engine_->IsRenewalRequired(Ending(2), days, renewal, notice, warning));
    EXPECT_EQ(days, 99);
    EXPECT_TRUE(notice);
}

// The old certificate ends in 5 days and the new one in 60, both for the same holder. Only the old
// one is put into the role, so the new one can be found only by searching the store.
TEST_F(SignerRoles, RenewedCertificateReplacesTheExpiringOne) {
    RoleCertificates::AddToStore(L"MY", Cert(kOld), L"old");
    RoleCertificates::AddToStore(L"MY", Cert(kNew), L"new");
    ASSERT_TRUE(engine_->CertManager().AddToRole(1, Cert(kOld), true));
    TCertInfo found;
    // Without the search the remembered one is taken.
    ASSERT_TRUE(engine_->GetRoleCert(1, found, false, false));
    EXPECT_EQ(found.der, Cert(kOld).der);
    // The search finds the renewed one, which is remembered first and saved.
    ASSERT_TRUE(engine_->GetRoleCert(1, found, true, true));
    EXPECT_EQ(found.der, Cert(kNew).der);
    // The record found has the container of the new store entry, so signing would use the key that
    // belongs to the new certificate.
    EXPECT_EQ(found.key.containerName, "new");
    // A second manager over the same registry path. It sees only what was saved, so this proves
    // more than asking the engine, which might just remember the choice.
    TCertManager reloaded;
    reloaded.SetRegistryPath(std::string(TSigner::kRegistryKey) + "\\certs");
    std::vector<TCertInfo> list;
    ASSERT_TRUE(reloaded.LoadRole(1, list));
    ASSERT_FALSE(list.empty());
    EXPECT_EQ(list[0].der, Cert(kNew).der);
}

// The expected values are read from openssl's view of the same certificate file, so the engine is
// not compared with itself. The failures at the end must leave the output alone.
TEST_F(SignerRoles, CertificateValuesAgainstOpenssl) {
    const std::string pem = RoleCertificates::Pem(*s_dir, "values");
    auto openssl = [](const std::vector<std::string>& args) {
        // Removed first, so that the log read below holds the output of this one command.
        std::remove((*s_dir / "openssl.log").c_str());
        EXPECT_TRUE(TestSupport::OpenSsl(*s_dir, args));
        const TestSupport::Bytes bytes = TestSupport::ReadFileBytes(*s_dir / "openssl.log");
        return std::string(bytes.begin(), bytes.end());
    };
    std::string serial = openssl({"x509", "-in", "values.pem", "-noout", "-serial"});
    // Takes what stands between the equals sign and the end of the line.
    serial = serial.substr(serial.find('=') + 1, serial.find_first_of("\r\n") - serial.find('=') - 1);
    std::string end = openssl({"x509", "-in", "values.pem", "-noout", "-enddate", "-dateopt", "iso_8601"});
    // Keeps the digits only, since the engine gives the time without separators: 2030-01-02
    // 03:04:05Z becomes 20300102030405.
    std::string endDigits;
    for (char c : end.substr(end.find('=') + 1))
        if (c >= '0' && c <= '9')
            endDigits += c;
    const std::string keyIdText = openssl({"x509", "-in", "values.pem", "-noout", "-ext", "subjectKeyIdentifier"});
    // Skips the heading line, then drops the colons and turns the digits to lower case, which is
    // how the engine writes the identifier.
    std::string keyId;
    for (char c : keyIdText.substr(keyIdText.find('\n') + 1))
        if (std::isxdigit(static_cast<unsigned char>(c)))
            keyId += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));

    std::u16string out;
    ASSERT_TRUE(engine_->GetCertValue(pem, 0, out));
    // Kind 0 is the serial number in decimal: hex C1A2B3 is 12690099.
    EXPECT_EQ(out, TUtil::MultiByteToWide(std::to_string(std::stoull(serial, nullptr, 16)), 0));
    // Kind 1 is the same number in hex. The top bit of C1 is set, so DER puts a zero byte before
    // it to keep the number positive, and the value reads 00C1A2B3.
    ASSERT_TRUE(engine_->GetCertValue(pem, 1, out));
    // CryptoAPI keeps the sign byte that openssl leaves out.
    EXPECT_EQ(out, TUtil::MultiByteToWide("00" + serial, 0));
    ASSERT_TRUE(engine_->GetCertValue(pem, 8, out));
    EXPECT_EQ(out, TUtil::MultiByteToWide(endDigits, 0));
    ASSERT_TRUE(engine_->GetCertValue(pem, 16, out));
    EXPECT_EQ(out, TUtil::MultiByteToWide(keyId, 0));
    // Twenty bytes in hex, the length of a SHA-1 hash. It also makes sure that the comparison
    // above was not between two empty texts.
    ASSERT_EQ(keyId.size(), 40u);

    out = u"kept";
    EXPECT_FALSE(engine_->GetCertValue(pem, 22, out));
    EXPECT_EQ(engine_->GetLastErrorNumber(), 30u);
    EXPECT_EQ(out, u"kept");
    // Text that holds no certificate fails with 3000, apart from the 30 of an unknown kind.
    EXPECT_FALSE(engine_->GetCertValue("no certificate", 0, out));
    EXPECT_EQ(engine_->GetLastErrorNumber(), 3000u);
    // The signing role has none yet.
    EXPECT_FALSE(engine_->GetSignCertValue(0, out));
    EXPECT_EQ(engine_->GetLastErrorNumber(), 3031u);
}

// The message is made from the arguments alone, without an engine or a store. Whole sentences are
// compared, so any change of wording must be made here as well.
TEST_F(SignerRoles, RenewalTexts) {
    struct Case {
        const char* what;
        TCertInfo record;
        uint32_t profile;
        bool withName;
        int kind;
        std::u16string expected;
    };
    const TCertInfo in9 = Ending(9);
    const TCertInfo in3 = Ending(3);
    const TCertInfo in1 = Ending(1);
    const TCertInfo gone1 = Ending(-1);
    const TCertInfo gone3 = Ending(-3);
    const TCertInfo gone8 = Ending(-8);
    // The deadline is the end less the 7 warning days: with 9 days left it falls two days from
    // now.
    const std::u16string deadline9 = ShortDate(in9.notAfter - 7 * kDay);
    // With 3 days left the end less 7 would lie four days back, so the text gives the current day
    // as the deadline.
    const std::u16string today = ShortDate(static_cast<uint64_t>(qelwin::FileTimeNowUtc()));
    const std::u16string setUp = u" (Set-up>Security>renewal of certificate).";
    const std::u16string menu = u"(Open the menu under your name in the page header and select Certificates.)";
    // Kind 0 asks for no renewal, 1 and 3 give the notice, 2, 4 and 5 the warning. Profile 0 uses
    // the long date and the other profiles the short one, with a closing hint that depends on the
    // profile. An expired certificate gets the same short sentence whatever the kind, and 1 day is
    // told apart from several.
    const Case cases[] = {
        {"none, one day", in1, 0, false, 0, u"Your certificate will expire on " + LongDate(in1.notAfter) + u" (in only 1 day)."},
        {"none, three days", in3, 0, false, 0, u"Your certificate will expire on " + LongDate(in3.notAfter) + u" (in only 3 days)."},
        {"none, nine days, named", in9, 0, true, 0,
         u"Your certificate Jana Novak will expire on " + LongDate(in9.notAfter) + u" (in only 9 days)."},
        {"notice, no profile", in9, 0, false, 3,
         u"Your certificate will expire on " + LongDate(in9.notAfter) + u" (in only 9 days). Renew your certificate until " +
             deadline9 + u"."},
        {"notice, profile 1", in9, 1, false, 3,
         u"Your certificate will expire on " + ShortDate(in9.notAfter) +
             u" (in only 9 days). In order for you to continue signing using this service renew your certificate by " +
             deadline9 + setUp},
        {"notice, profile 2, named", in9, 2, true, 1,
         u"Your certificate Jana Novak will expire on " + ShortDate(in9.notAfter) +
             u" (in only 9 days). In order for you to continue signing using this service renew your certificate by " +
             deadline9 + u". " + menu},
        {"notice inside the warning days: deadline now", in3, 0, false, 3,
         u"Your certificate will expire on " + LongDate(in3.notAfter) + u" (in only 3 days). Renew your certificate until " +
             today + u"."},
        {"warning, profile 1", in3, 1, false, 4,
         u"Renew your certificate immediately; it will expire on " + ShortDate(in3.notAfter) +
             u" (in only 3 days). We are sorry but you will be able to use this service for signing only after "
             u"renewing your certificate" + setUp},
        {"warning, profile 2", in1, 2, false, 5,
         u"Renew your certificate immediately; it will expire on " + ShortDate(in1.notAfter) +
             u" (in only 1 day). We are sorry but you will be able to use this service for signing only after "
             u"renewing your certificate. " + menu},
        {"warning, no profile", in3, 0, false, 2,
         u"Your certificate will expire on " + LongDate(in3.notAfter) + u" (in only 3 days). Renew your certificate until " +
             today + u"."},
        {"expired a day ago", gone1, 1, false, 4, u"Your certificate will expire on " + ShortDate(gone1.notAfter) + u" expired 1 day ago."},
        {"expired three days ago", gone3, 0, false, 0,
         u"Your certificate will expire on " + LongDate(gone3.notAfter) + u" expired 3 days ago."},
        {"expired eight days ago, named", gone8, 2, true, 3,
         u"Your certificate Jana Novak will expire on " + ShortDate(gone8.notAfter) + u" expired 8 days ago."},
        {"other kind", in9, 0, false, 6, u""},
    };
    // The final 7 is the number of warning days and must agree with the one in deadline9.
    for (const Case& c : cases)
        EXPECT_EQ(TSigner::RenewalMessage(c.record, c.profile, c.withName, c.kind, 7), c.expected) << c.what;
}

TEST_F(SignerRoles, PemSettingAndItsFallBack) {
    RoleCertificates::AddToStore(L"MY", Cert(kOther), L"other");
    RoleCertificates::AddToStore(L"MY", Cert(kNew), L"new");
    // The role starts with another certificate, so the serial number 77 read below can only come
    // from the PEM setting.
    ASSERT_TRUE(engine_->CertManager().AddToRole(1, Cert(kNew), true));
    // A text that is no certificate is refused before the good one is set.
    EXPECT_FALSE(engine_->SetSignCertPEM("not a certificate"));
    EXPECT_EQ(engine_->GetLastErrorNumber(), 3000u);
    ASSERT_TRUE(engine_->SetSignCertPEM(RoleCertificates::Pem(*s_dir, "other")));
    std::u16string serial;
    ASSERT_TRUE(engine_->GetSignCertValue(0, serial));
    EXPECT_EQ(serial, u"77");
    // Forgotten: back to the list, in which it now stands first.
    ASSERT_TRUE(engine_->SetSignCertPEM(""));
    // The explicit choice is gone, so the value read next comes from the role's list. Setting the
    // PEM had put its certificate there ahead of the new one.
    EXPECT_FALSE(engine_->CertManager().HasChosen(1));
    ASSERT_TRUE(engine_->GetSignCertValue(0, serial));
    EXPECT_EQ(serial, u"77");
}

// A scripted chooser stands in for the dialog and answers with a row number, or -1 for cancel.
// Each lives only in its block, which the last check relies on, as it needs none to be present.
TEST_F(SignerRoles, DialogChoiceOfARole) {
    RoleCertificates::AddToStore(L"MY", Cert(kOther), L"other");
    RoleCertificates::AddToStore(L"MY", Cert(kNew), L"new");
    // Added without a container name, so it has no key. That is why two rows are offered and not
    // three.
    RoleCertificates::AddToStore(L"MY", Cert(kValues));
    TCertInfo chosen;
    // Only the certificates with a key are offered; the second of them is chosen.
    {
        ScriptedChooser chooser(1);
        ASSERT_TRUE(engine_->SetCertSign("", chosen)) << engine_->GetLastErrorNumber();
        EXPECT_EQ(chooser.calls, 1);
        EXPECT_EQ(chooser.shown.title, u"Select a certificate");
        EXPECT_EQ(chooser.shown.displayText, u"Select the certificate to be used for Digital Signatures.");
        ASSERT_EQ(chooser.shown.rows.size(), 2u);
        // Compared with the row that was shown and not with a fixed certificate, so the test does
        // not depend on the order in which the store lists them.
        const auto& second = chooser.shown.rows[1].certificate.Encoded();
        EXPECT_EQ(chosen.der, std::vector<uint8_t>(second.begin(), second.end()));
    }
    TCertInfo current;
    // Read without a search, so this is the certificate the dialog choice left in the role.
    ASSERT_TRUE(engine_->GetRoleCert(1, current, false, false));
    EXPECT_EQ(current.der, chosen.der);
    {
        // The identity-provider role has no prompt of its own; none of these
        // carries its policy.
        ScriptedChooser chooser(0);
        // With no certificate fit for the role this ends with 51, although a chooser is there that
        // would take the first row.
        EXPECT_FALSE(engine_->SetIdpCertAuthentication(""));
        EXPECT_EQ(engine_->GetLastErrorNumber(), 51u);
        // Cancelled: the role stays.
        ScriptedChooser cancel(-1);
        EXPECT_FALSE(engine_->SetCertSign("", current));
        EXPECT_EQ(engine_->GetLastErrorNumber(), 12u);
        // Read again from the role, because the cancelled call was given the same variable as its
        // output.
        ASSERT_TRUE(engine_->GetRoleCert(1, current, false, false));
        EXPECT_EQ(current.der, chosen.der);
    }
    // This call returns the error code itself, where the others return false and keep the code as
    // the last error.
    EXPECT_EQ(engine_->SelectRoleCert(6, "", current, true), 6u);
    // No chooser at all.
    EXPECT_FALSE(engine_->SetCertAuthentication(""));
    EXPECT_EQ(engine_->GetLastErrorNumber(), 9u);
}

TEST_F(SignerRoles, ShowAndLookups) {
    // An empty role has nothing to show and gives a code that depends on the role: 3024 for
    // signing here, 3026 for the receiver's key exchange below.
    EXPECT_FALSE(engine_->ShowCertSign());
    EXPECT_EQ(engine_->GetLastErrorNumber(), 3024u);
    RoleCertificates::AddToStore(L"MY", Cert(kOther), L"other");
    ASSERT_TRUE(engine_->SetSignCertPEM(RoleCertificates::Pem(*s_dir, "other")));
    {
        // The host's viewer shows it; one that cannot gives 9.
        ScriptedChooser viewer(-1);
        EXPECT_TRUE(engine_->ShowCertSign()) << engine_->GetLastErrorNumber();
        EXPECT_EQ(viewer.views, 1);
        // The viewer must get the very bytes of the role's certificate.
        EXPECT_EQ(std::vector<uint8_t>(viewer.viewed.begin(), viewer.viewed.end()), Cert(kOther).der);
        viewer.viewAnswer = qelwin::CertificateDialogHandler::kNotShown;
        EXPECT_FALSE(engine_->ShowCert(RoleCertificates::Pem(*s_dir, "values")));
        EXPECT_EQ(engine_->GetLastErrorNumber(), 9u);
    }
    EXPECT_FALSE(engine_->ShowCertReceiverKeyExchange());
    EXPECT_EQ(engine_->GetLastErrorNumber(), 3026u);
    // Fails in reading the text, with the same 3000 that setting a role by such a text gives.
    EXPECT_FALSE(engine_->ShowCert("garbage"));
    EXPECT_EQ(engine_->GetLastErrorNumber(), 3000u);
    // Another person's certificate, stored without a key; the lookup needs only the certificate
    // itself.
    RoleCertificates::AddToStore(L"AddressBook", Cert(kOther));
    std::vector<uint8_t> der;
    // The serial number is passed as decimal text, as it was given when the certificate was made.
    ASSERT_TRUE(engine_->FindCertificateBySnIssuer(false, "77", Cert(kOther).der, der));
    EXPECT_EQ(der, Cert(kOther).der);
    // No certificate has the number 78, so the lookup ends with 3031, the code also given for a
    // signing role that has none.
    EXPECT_FALSE(engine_->FindCertificateBySnIssuer(false, "78", {}, der));
    EXPECT_EQ(engine_->GetLastErrorNumber(), 3031u);
}

} // namespace
