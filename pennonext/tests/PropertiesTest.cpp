// The properties file: reading it, writing it whole or not at all, and the
// choice of the signer from the history and the user key store.
#include "CertificateUserStore.h"
#include "ExtBase64.h"
#include "ExtensionTestHome.h"
#include "testsupport/FileSizeLimit.h"
#include "OvkxException.h"
#include "PropertyStore.h"
#include "TestCertificate.h"

#include <testsupport/OpenSslCli.h>

#include <gtest/gtest.h>


using namespace QelPennonExt;
using namespace PennonExtTest;
using TestSupport::TempDir;

namespace {

// The Data elements hold the base64 form of the whole PEM text, header lines included, so the
// certificate inside is encoded twice.
std::string Base64Of(const std::string& text)
{
    std::string out;
    Base64Encode(reinterpret_cast<const uint8_t*>(text.data()), text.size(), out);
    return out;
}

// A null date leaves the Date element out, while an empty one writes an empty element; the reader
// answers these with different codes, 109 and 111.
std::string Entry(const std::string& data, const char* date = "20240131233000Z")
{
    std::string entry = "<Certificate><Data>" + data + "</Data>";
    if (date != nullptr)
        entry += std::string("<Date>") + date + "</Date>";
    return entry + "</Certificate>";
}

// The count is free text, independent of the entries given, so that a file can claim more, fewer
// or a nonsensical number of them. The PKCS12 text is there to be found again after a save.
std::string File(const std::string& count, const std::string& entries)
{
    return "<?xml version=\"1.0\"?><QelPennonExt version=\"1.0\"><Signer><PKCS12>kept text</PKCS12></Signer>"
           "<SignerCertificateHistory count=\"" +
           count + "\">" + entries + "</SignerCertificateHistory></QelPennonExt>";
}

class PropertiesTest : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_EQ(ExtensionHome::Started().Status(), 0); }

    // Made once, on first use, and shared by the tests of this fixture, so its PEM text can be
    // compared across them.
    static const TestCertificate& Signer()
    {
        static const TestCertificate made = [] {
            CertificateSpec spec;
            spec.commonName = "History Signer";
            spec.serialHex = "5101";
            return MakeCertificate(spec);
        }();
        return made;
    }

    // Loads the file text; the code of the failure (0 for none) and the
    // message.
    std::pair<int32_t, std::wstring> Load(PropertyStore& properties, const std::string& text)
    {
        // Each call overwrites the file in the test's folder. The path must be set before Load,
        // which reads from it. The exception becomes a return value, and since the caller owns the
        // store it can still look at what was read before the failure.
        TestSupport::WriteText(m_dir / "qelpennonext.properties", text);
        properties.SetCfgPath(m_dir.Path());
        try {
            properties.Load();
        } catch (const OvkxException& error) {
            return {error.GetErrorNumber(), error.GetErrorMessage()};
        }
        return {0, L""};
    }

    TempDir m_dir;
};

} // namespace

TEST_F(PropertiesTest, ReadingKeepsWhatWasReadBeforeAFault)
{
    const std::string data = Base64Of(Signer().pem);
    std::string many;
    // More entries than the history keeps: of the 250 only 100 are expected.
    for (int i = 0; i < 250; ++i)
        many += Entry(data);
    // The count attribute decides how many entries are read. "3" with two entries reads both and
    // then misses the third (109), while "0" and "x" read none of the entry that is there and
    // report no fault. Expected codes: 109 for a missing element, 110 for a missing attribute, 111
    // for an empty or negative value, 104 for data that gives no certificate, 112 for XML that
    // breaks off. Entries before the faulty one stay in the history.
    const struct {
        std::string text;
        int32_t code;
        const wchar_t* message;
        size_t entries;
    } kCases[] = {
        {File("250", many), 0, L"", 100},
        {File("3", Entry(data) + Entry(data)), 109, L"Certificate", 2},
        {File("2", Entry(data) + Entry(data, nullptr)), 109, L"Date", 1},
        {File("1", Entry(data, "")), 111, L"Date", 0},
        {File("1", Entry("")), 111, L"Data", 0},
        {File("1", Entry("*not base64*")), 104, L"", 0},
        {File("2", Entry(data) + Entry("-----BEGIN ----------END -----")), 104, L"", 1},
        {File("1", Entry("-----BEGIN CERTIFICATE-----\n-----END CERTIFICATE-----")), 104, L"", 0},
        {File("0", Entry(data)), 0, L"", 0},
        {File("x", Entry(data)), 0, L"", 0},
        {File("-1", Entry(data)), 111, L"SignerCertificateHistory - count", 0},
        {"<QelPennonExt><Signer/></QelPennonExt>", 109, L"SignerCertificateHistory", 0},
        {"<QelPennonExt><SignerCertificateHistory count=\"0\"/></QelPennonExt>", 109, L"Signer", 0},
        {"<Other/>", 109, L"QelPennonExt", 0},
        {"<QelPennonExt><Signer/><SignerCertificateHistory/></QelPennonExt>", 110,
         L"SignerCertificateHistory - count", 0},
        {"<QelPennonExt><Signer>", 112, L"", 0},
    };
    for (const auto& c : kCases) {
        // A new store for each row, so the number of entries counts this file alone.
        PropertyStore properties;
        const auto [code, message] = Load(properties, c.text);
        // The text is cut because the first row holds 250 certificates.
        EXPECT_EQ(code, c.code) << c.text.substr(0, 200);
        EXPECT_EQ(message, c.message) << c.text.substr(0, 200);
        EXPECT_EQ(properties.History().size(), c.entries) << c.text.substr(0, 200);
        if (!properties.History().empty()) {
            // 20240131233000Z read as UTC: midnight of 31 January 2024 is 1706659200, and 23 h 30
            // min add 84600 seconds. A reading in local time would differ wherever the zone is not
            // UTC.
            EXPECT_EQ(properties.History()[0].time, 1706743800);
            EXPECT_EQ(properties.History()[0].certificate.Pem(), Signer().pem);
        }
    }
    PropertyStore missing;
    // The path is put together without the folder having to exist; only Load fails, with 106.
    missing.SetCfgPath(m_dir / "nowhere");
    EXPECT_EQ(missing.Path(), m_dir / "nowhere/qelpennonext.properties");
    try {
        missing.Load();
        FAIL();
    } catch (const OvkxException& error) {
        EXPECT_EQ(error.GetErrorNumber(), 106);
    }
    // A folder that already ends with a slash gets no second one.
    missing.SetCfgPath(m_dir.Path() + "/");
    EXPECT_EQ(missing.Path(), m_dir / "qelpennonext.properties");
}

TEST_F(PropertiesTest, SaveWritesTheSignerFirstAndAFailedSaveChangesNothing)
{
    const TestCertificate older = [] {
        CertificateSpec spec;
        spec.commonName = "Older Signer";
        spec.serialHex = "5102";
        return MakeCertificate(spec);
    }();
    // The signer has to be in the loaded user store before it can be set; a certificate that is
    // not there is refused, as the last test shows.
    PersonalStore personal({Signer().der});
    CertificateUserStore::Instance().Load(false, 0, nullptr);
    PropertyStore properties;
    std::string entries;
    // The history starts full, so putting the signer in makes 101 entries and one has to go.
    for (int i = 0; i < 100; ++i)
        entries += Entry(Base64Of(older.pem));
    ASSERT_EQ(Load(properties, File("100", entries)).first, 0);
    Certificate signer;
    signer.LoadPem(Signer().pem.c_str());
    properties.SetSignerCertificate(signer);
    properties.Save();
    // The second save must not add the signer again: the result is still one signer and 99 older
    // entries. The older ones are all the same certificate, so equal entries already in the
    // history are not merged.
    properties.Save();
    const std::string path = m_dir / "qelpennonext.properties";
    // The signer once, at the front; the oldest entry dropped.
    ASSERT_EQ(properties.History().size(), 100u);
    EXPECT_EQ(properties.History()[0].certificate.Pem(), Signer().pem);
    for (size_t i = 1; i < 100; ++i)
        EXPECT_EQ(properties.History()[i].certificate.Pem(), older.pem) << i;

    TempDir work;
    Output({"xmllint", "--noout", path}, work);
    EXPECT_EQ(Output({"xmllint", "--xpath", "string(//SignerCertificateHistory/@count)", path}, work), "100");
    EXPECT_EQ(Output({"xmllint", "--xpath", "count(//SignerCertificateHistory/Certificate)", path}, work), "100");
    // This text was only in the loaded file, so the save has to carry over content of the Signer
    // element that the test never set.
    EXPECT_EQ(Output({"xmllint", "--xpath", "string(//Signer/PKCS12)", path}, work), "kept text");
    const std::string firstData =
        Output({"xmllint", "--xpath", "string(//SignerCertificateHistory/Certificate[1]/Data)", path}, work);
    // Decoded by the base64 tool and not by the library's own decoder, so an error shared by its
    // encoder and decoder would not go unnoticed. The file is the tool's standard input and
    // "decoded" its standard output.
    TestSupport::WriteText(work / "data.b64", firstData);
    TestSupport::SpawnActions actions;
    actions.Open(0, work / "data.b64", O_RDONLY).Open(1, work / "decoded", O_WRONLY | O_CREAT | O_TRUNC, 0600);
    ASSERT_EQ(TestSupport::WaitExitStatus(TestSupport::Spawn({"base64", "-d"}, actions)), 0);
    EXPECT_EQ(ReadText(work / "decoded"), Signer().pem);
    const std::string date =
        Output({"xmllint", "--xpath", "string(//SignerCertificateHistory/Certificate[1]/Date)", path}, work);
    // Fourteen digits and the Z, the same form as 20240131233000Z.
    EXPECT_EQ(date.size(), 15u);
    EXPECT_EQ(date.back(), 'Z');
    // 21 is the length of the declaration itself, so nothing may stand in front of it.
    EXPECT_EQ(ReadText(path).substr(0, 21), "<?xml version=\"1.0\"?>");
    EXPECT_NE(ReadText(path).find("\n\t<Signer>"), std::string::npos);

    // Read back: the same history.
    PropertyStore again;
    again.SetCfgPath(m_dir.Path());
    again.Load();
    EXPECT_EQ(again.History().size(), 100u);

    // A write that fails after the open leaves the file byte for byte.
    const std::string before = ReadText(path);
    int32_t code = 0;
    // The file with 100 certificates is far larger than 1024 bytes, so the write breaks off
    // partway. Had Save emptied the old file first, its content would be lost here. The exception
    // is caught inside the callback, so it does not pass through the helper that sets the limit.
    TestSupport::WithFileSizeLimit(1024, [&]() {
        try {
            properties.Save();
        } catch (const OvkxException& error) {
            code = error.GetErrorNumber();
        }
    });
    EXPECT_EQ(code, 106);
    EXPECT_EQ(ReadText(path), before);
}

TEST_F(PropertiesTest, SignerComesFromTheStore)
{
    // Validity is set relative to the current time: the old certificate ran from 40 days ago until
    // yesterday, its renewal from yesterday for 301 days.
    const time_t now = time(nullptr);
    CertificateSpec oldSpec;
    oldSpec.commonName = "Renewed Signer";
    oldSpec.serialHex = "6101";
    oldSpec.notBefore = now - 40 * 86400;
    oldSpec.notAfter = now - 86400;
    // Copying the spec keeps the common name; only the serial number and the dates differ.
    CertificateSpec newSpec = oldSpec;
    newSpec.serialHex = "6102";
    newSpec.notBefore = now - 86400;
    newSpec.notAfter = now + 300 * 86400;
    const TestCertificate old = MakeCertificate(oldSpec);
    const TestCertificate renewed = MakeCertificate(newSpec);
    CertificateSpec secondSpec;
    secondSpec.commonName = "Second Holder";
    secondSpec.serialHex = "6103";
    const TestCertificate second = MakeCertificate(secondSpec);
    CertificateSpec cipherSpec;
    cipherSpec.commonName = "Encipherment Only";
    cipherSpec.serialHex = "6104";
    cipherSpec.keyUsage = "keyEncipherment";
    const TestCertificate cipher = MakeCertificate(cipherSpec);

    // Here the 32-bit code is compared, not the small number used in the tests above. Codes such
    // as 0x87820008 exceed the positive range of int32_t, hence the casts on the expected values.
    const auto signerCode = [](PropertyStore& properties) {
        try {
            properties.GetSignerCertificate();
        } catch (const OvkxException& error) {
            return error.GetErrorCode();
        }
        return 0;
    };
    {
        // The history names the old certificate; the store holds its renewal.
        PersonalStore personal({renewed.der, second.der});
        CertificateUserStore::Instance().Load(false, 0, nullptr);
        PropertyStore properties;
        ASSERT_EQ(Load(properties, File("1", Entry(Base64Of(old.pem)))).first, 0);
        // The old certificate is not in the store, and of the two that are, the one with its name
        // is chosen, not the other holder's.
        EXPECT_EQ(properties.GetSignerCertificate().Pem(), renewed.pem);
        PropertyStore none;
        // Without a history nothing decides between the two certificates, so the choice is refused
        // and not made by position.
        EXPECT_EQ(signerCode(none), static_cast<int32_t>(0x87820008));
    }
    {
        PersonalStore personal({second.der});
        CertificateUserStore::Instance().Load(false, 0, nullptr);
        PropertyStore properties;
        // A single certificate in the store needs no history to be chosen.
        EXPECT_EQ(properties.GetSignerCertificate().Pem(), second.pem);
    }
    {
        PersonalStore personal({second.der, cipher.der});
        CertificateUserStore::Instance().Load(false, 0, nullptr);
        PropertyStore properties;
        const auto setCode = [&](const TestCertificate& made) {
            Certificate certificate;
            certificate.LoadPem(made.pem.c_str());
            try {
                properties.SetSignerCertificate(certificate);
            } catch (const OvkxException& error) {
                return error.GetErrorCode();
            }
            return 0;
        };
        // The renewal is no longer in this block's store (0x87820009). The encipherment
        // certificate is in it, but its key usage does not allow signing (0x87820019).
        EXPECT_EQ(setCode(renewed), static_cast<int32_t>(0x87820009));
        EXPECT_EQ(setCode(cipher), static_cast<int32_t>(0x87820019));
        EXPECT_EQ(setCode(second), 0);
        EXPECT_EQ(properties.GetSignerCertificate().Pem(), second.pem);
        // Setting the signer makes it the answer but leaves the history alone; the entry is added
        // by Save, as the test above shows.
        EXPECT_EQ(properties.History().size(), 0u);
        try {
            // An object that holds no certificate is refused with a code of its own.
            properties.SetSignerCertificate(Certificate());
            FAIL();
        } catch (const OvkxException& error) {
            EXPECT_EQ(error.GetErrorCode(), static_cast<int32_t>(0x87820011));
        }
    }
}
