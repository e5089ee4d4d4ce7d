// Certificates read through the client signing library, and the user key
// store over the personal store "MY": flags, the merge by subject and
// issuer, and the serial-number and JSON filters.
#include "Certificate.h"
#include "CertificateFilter.h"
#include "CertificateUserStore.h"
#include "ExtensionTestHome.h"
#include "TestCertificate.h"

#include <testsupport/OpenSslCli.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <ctime>

using namespace QelPennonExt;
using namespace PennonExtTest;

namespace {

class CertificateTest : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_EQ(ExtensionHome::Started().Status(), 0); }

    // The hexadecimal serial numbers of the store, in its order, or sorted.
    static std::vector<std::string> Serials(bool sorted = true)
    {
        std::vector<std::string> serials;
        const CertificateUserStore& store = CertificateUserStore::Instance();
        for (size_t i = 0; i < store.Count(); ++i)
            serials.push_back(ToUpperSerial(store.At(i).GetSerialNumberHex()));
        if (sorted)
            std::sort(serials.begin(), serials.end());
        return serials;
    }
    static std::string ToUpperSerial(std::string text)
    {
        std::transform(text.begin(), text.end(), text.begin(), ::toupper);
        return text;
    }
    static CertificateSpec Spec(const std::string& commonName, const std::string& serial)
    {
        CertificateSpec spec;
        spec.commonName = commonName;
        spec.serialHex = serial;
        return spec;
    }
};

int32_t StatusOf(const std::function<void()>& work)
{
    try {
        work();
    } catch (int32_t status) {
        return status;
    }
    return 0;
}

} // namespace

TEST_F(CertificateTest, ThumbprintIsTheSha1FingerprintWhateverTheLineEnds)
{
    const TestCertificate made = MakeCertificate(Spec("Thumb", "7A"));
    TestSupport::TempDir dir;
    TestSupport::WriteText(dir / "c.pem", made.pem);
    TestSupport::SpawnActions actions;
    actions.Open(1, dir / "fingerprint", O_WRONLY | O_CREAT | O_TRUNC, 0600);
    ASSERT_EQ(TestSupport::WaitExitStatus(TestSupport::Spawn(
                  {"openssl", "x509", "-in", dir / "c.pem", "-noout", "-fingerprint", "-sha1"}, actions)),
              0);
    const TestSupport::Bytes output = TestSupport::ReadFileBytes(dir / "fingerprint");
    std::string expected(output.begin(), output.end());
    expected = expected.substr(expected.find('=') + 1);
    expected.erase(std::remove_if(expected.begin(), expected.end(), [](char c) { return c == ':' || c == '\n'; }),
                   expected.end());
    ASSERT_EQ(expected.size(), 40u);

    std::string crlf;
    for (char c : made.pem)
        crlf += c == '\n' ? std::string("\r\n") : std::string(1, c);
    for (const std::string& pem : {made.pem, crlf}) {
        Certificate certificate;
        certificate.LoadPem(pem.c_str());
        ASSERT_TRUE(certificate.IsLoaded());
        EXPECT_EQ(certificate.GetThumbprint(), expected);
        EXPECT_EQ(certificate.Pem(), pem);
    }
}

TEST_F(CertificateTest, CopiesOwnTheirHandlesAndRefusedTextLeavesNothing)
{
    const TestCertificate made = MakeCertificate(Spec("Copied", "7B"));
    Certificate source;
    source.LoadPem(made.pem.c_str());
    {
        Certificate copy(source);
        EXPECT_NE(copy.Handle(), source.Handle());
        Certificate assigned;
        assigned = source;
        assigned = assigned;
        EXPECT_TRUE(assigned.IsLoaded());
    }
    EXPECT_EQ(source.GetSerialNumberHex(), "7B");
    EXPECT_EQ(source.GetCommonName(), L"Copied");
    CertificateHandle* handle = source.Handle();
    Certificate moved(std::move(source));
    EXPECT_EQ(moved.Handle(), handle);
    EXPECT_FALSE(source.IsLoaded());
    Certificate target;
    target.LoadPem(made.pem.c_str());
    target = std::move(moved);
    EXPECT_EQ(target.Handle(), handle);
    EXPECT_EQ(target.GetSerialNumberHex(), "7B");

    Certificate refused;
    refused.LoadPem(made.pem.c_str());
    const int32_t status = StatusOf([&]() { refused.LoadPem("-----BEGIN CERTIFICATE-----\nAAAA\n-----END CERTIFICATE-----\n"); });
    EXPECT_NE(status, 0);
    EXPECT_FALSE(refused.IsLoaded());
    EXPECT_TRUE(refused.Pem().empty());
    EXPECT_EQ(StatusOf([&]() { refused.LoadPem(nullptr); }), static_cast<int32_t>(0x87820011));
}

TEST_F(CertificateTest, DatesAreUtcDaysWhateverTheZone)
{
    CertificateSpec spec = Spec("Dated", "7C");
    spec.notBefore = 1704067200; // 1 Jan 2024 00:00 UTC
    spec.notAfter = 1706743800;  // 31 Jan 2024 23:30 UTC
    const TestCertificate made = MakeCertificate(spec);
    const char* zone = std::getenv("TZ");
    const std::string saved = zone != nullptr ? zone : "";
    setenv("TZ", "Pacific/Auckland", 1);
    tzset();
    Certificate certificate;
    certificate.LoadPem(made.pem.c_str());
    const std::wstring notAfter = certificate.GetNotAfter();
    const std::wstring notBefore = certificate.GetNotBefore();
    const std::string days = certificate.GetTimeToExpiration();
    zone != nullptr ? setenv("TZ", saved.c_str(), 1) : unsetenv("TZ");
    tzset();
    EXPECT_EQ(notAfter, L"31.01.2024");
    EXPECT_EQ(notBefore, L"01.01.2024");
    EXPECT_EQ(days.front(), '-');
}

TEST_F(CertificateTest, CanSignByKeyUsage)
{
    const struct {
        const char* keyUsage;
        bool canSign;
    } kCases[] = {
        {"", true},
        {"digitalSignature", true},
        {"nonRepudiation", true},
        {"keyEncipherment", false},
        {"dataEncipherment", false},
        {"keyEncipherment,nonRepudiation", true},
    };
    int serial = 0x10;
    for (const auto& c : kCases) {
        CertificateSpec spec = Spec("Usage", std::to_string(serial++));
        spec.keyUsage = c.keyUsage;
        Certificate certificate;
        certificate.LoadPem(MakeCertificate(spec).pem.c_str());
        EXPECT_EQ(certificate.CanSign(), c.canSign) << c.keyUsage;
    }
}

TEST_F(CertificateTest, SameSubjectAndIssuerKeepsTheLaterInPlace)
{
    const time_t now = time(nullptr);
    CertificateSpec first = Spec("Renewed", "A1");
    first.notAfter = now + 30 * 86400;
    CertificateSpec other = Spec("Other", "B1");
    CertificateSpec later = Spec("Renewed", "A2");
    later.notAfter = now + 60 * 86400;
    CertificateSpec shorter = Spec("Renewed", "A3");
    shorter.notAfter = now + 10 * 86400;
    CertificateSpec expired = Spec("Expired", "C1");
    expired.notBefore = now - 20 * 86400;
    expired.notAfter = now - 86400;
    PersonalStore personal({MakeCertificate(first).der, MakeCertificate(other).der, MakeCertificate(later).der,
                            MakeCertificate(shorter).der, MakeCertificate(expired).der});
    CertificateUserStore& store = CertificateUserStore::Instance();
    EXPECT_EQ(store.Load(false, CertificateUserStore::kKeepAll, nullptr), 5u);
    const std::vector<std::string> listed = Serials(false);
    EXPECT_EQ(Serials(), (std::vector<std::string>{"A1", "A2", "A3", "B1", "C1"}));
    // The series takes the place of its first member in the store's order.
    std::vector<std::string> expected;
    for (const std::string& serial : listed) {
        if (serial == "B1")
            expected.push_back("B1");
        else if (serial[0] == 'A' && std::find(expected.begin(), expected.end(), "A2") == expected.end())
            expected.push_back("A2");
    }
    EXPECT_EQ(store.Load(false, 0, nullptr), 2u);
    EXPECT_EQ(Serials(false), expected);
    EXPECT_EQ(StatusOf([&]() { store.At(store.Count()); }), static_cast<int32_t>(0x87820014));
}

TEST_F(CertificateTest, LoadFlagsRejectByUsageAndQualification)
{
    CertificateSpec none = Spec("No Usage", "01");
    CertificateSpec signing = Spec("Signing", "02");
    signing.keyUsage = "digitalSignature";
    CertificateSpec enciphering = Spec("Enciphering", "03");
    enciphering.keyUsage = "keyEncipherment";
    CertificateSpec qualified = Spec("Qualified", "04");
    qualified.keyUsage = "nonRepudiation";
    qualified.qualified = true;
    PersonalStore personal({MakeCertificate(none).der, MakeCertificate(signing).der,
                            MakeCertificate(enciphering).der, MakeCertificate(qualified).der});
    const struct {
        int flags;
        std::vector<std::string> kept;
    } kCases[] = {
        {0x00, {"01", "02", "03", "04"}},
        {0x01, {"01", "02", "04"}},
        {0x02, {"01", "03"}},
        {0x04, {"04"}},
        {0x05, {"04"}},
    };
    for (const auto& c : kCases) {
        CertificateUserStore::Instance().Load(false, c.flags, nullptr);
        EXPECT_EQ(Serials(), c.kept) << "flags " << c.flags;
    }
}

TEST_F(CertificateTest, SerialNumberAndJsonFilters)
{
    CertificateSpec person = Spec("Jan Novak", "1A2B");
    person.givenName = "Jan";
    person.surname = "Novak";
    CertificateSpec mailed = Spec("Mailbox", "3C4D");
    mailed.subjectEmail = "box@example.org";
    CertificateSpec alt = Spec("Alternative", "5E6F");
    alt.altEmail = "alt@example.org";
    CertificateSpec decimal = Spec("Decimal", "0A");
    PersonalStore personal({MakeCertificate(person).der, MakeCertificate(mailed).der, MakeCertificate(alt).der,
                            MakeCertificate(decimal).der});
    CertificateUserStore& store = CertificateUserStore::Instance();
    const auto load = [&](const CertificateFilter& filter) {
        store.Load(false, 0, &filter);
        return Serials();
    };
    EXPECT_EQ(load(SerialNumberFilter(" 1a2b ;3C4D", true)), (std::vector<std::string>{"1A2B", "3C4D"}));
    EXPECT_EQ(load(SerialNumberFilter("10;", false)), (std::vector<std::string>{"0A"}));
    EXPECT_EQ(load(SerialNumberFilter("", true)).size(), 4u);
    EXPECT_EQ(load(SerialNumberFilter("\t5e6f\r\n", true)), (std::vector<std::string>{"5E6F"}));

    const struct {
        const char* json;
        std::vector<std::string> kept;
    } kCases[] = {
        {"null", {"0A", "1A2B", "3C4D", "5E6F"}},
        {"{}", {"0A", "1A2B", "3C4D", "5E6F"}},
        {R"({"SubjectNames": [{"Email": "box@example.org"}]})", {"3C4D"}},
        {R"({"SubjectNames": [{"Email": "alt@example.org"}]})", {"5E6F"}},
        {R"({"SubjectNames": [{"GivenName": "Jan", "Surname": "Novak"}, {"Email": "box@example.org"}]})",
         {"1A2B", "3C4D"}},
        {R"({"SubjectNames": [{"GivenName": "Jan", "Surname": "novak"}]})", {}},
        {R"({"SubjectNames": [null]})", {"0A", "1A2B", "3C4D", "5E6F"}},
    };
    for (const auto& c : kCases)
        EXPECT_EQ(load(ParseCertificateFilter(c.json)), c.kept) << c.json;
    for (const char* bad : {"[]", "{", "\"text\"", R"({"SubjectNames": [1]})", R"({"SubjectNames": [{"Email": []}]})"})
        EXPECT_EQ(StatusOf([&]() { ParseCertificateFilter(bad); }), static_cast<int32_t>(0x8782001c)) << bad;
    const CertificateFilter numbers = ParseCertificateFilter(R"({"SubjectNames": [{"Surname": 7, "Email": true}]})");
    ASSERT_EQ(numbers.subjectEntries.size(), 1u);
    EXPECT_EQ(numbers.subjectEntries[0].surname, L"7");
    EXPECT_EQ(numbers.subjectEntries[0].email, L"true");
}
