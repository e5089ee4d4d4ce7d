// Signatures and certificates through the exports with a signer in "MY"
// whose key is in the software key storage provider, checked by openssl,
// pdfsig, qpdf and xmllint.
#include "ContentStore.h"
#include "ExtensionTestHome.h"
#include "PdfOptions.h"
#include "PropertyStore.h"
#include "StoredSigner.h"

#include <pennonext/QelPennonExt.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <sstream>

using namespace PennonExtTest;
using namespace TestSupport;
using namespace QelPennonExt;

namespace {

// Content IDs are counted: the next one tells whether anything was stored.
unsigned NextContentNumber()
{
    // Asking for an ID uses up a number itself. If NewContentId gives "OVKX_7", the result is 8,
    // the number the next content will get; the five characters of the prefix are skipped.
    return static_cast<unsigned>(std::stoul(NewContentId().substr(5))) + 1;
}

// PEM texts may differ in line ends and wrapping, so both sides of a comparison go through this.
// It also removes the line end after base64 text read from a file.
std::string WithoutSpace(std::string text)
{
    text.erase(std::remove_if(text.begin(), text.end(), [](char c) { return c == '\r' || c == '\n' || c == ' '; }),
               text.end());
    return text;
}

// Each test gets a new signer in "MY" and a one-page PDF put straight into the content store under
// m_id. The tests sign through the exports, fetch the result from the store or the returned
// buffer, and let outside programs judge it. The PDF options and the stores are shared by the
// whole process.
class SignatureTest : public ::testing::Test {
protected:
    // Started before the signer's store replaces the data folder.
    static void SetUpTestSuite() { ExtensionHome::Started(); }
    void SetUp() override
    {
        ASSERT_EQ(ExtensionHome::Started().Status(), 0);
        int32_t count = -1;
        // The store is loaded before the signer is set, because only a certificate found in it is
        // accepted. A count of 1 also shows that no other certificate can be taken by mistake.
        ASSERT_EQ(OvkxCertificateLoadUserKeyStore(0, &count, 1), 0);
        ASSERT_EQ(count, 1);
        ASSERT_EQ(OvkxSignerSetCertificate(m_signer.Pem().c_str()), 0);
        m_pdf = ReadText(OnePagePdf(m_dir, "a.pdf"));
        ContentRecord record;
        record.id = NewContentId();
        record.data = Base64(Bytes(m_pdf.begin(), m_pdf.end()));
        record.name = record.fileName = L"a.pdf";
        record.contentType = L"application/pdf";
        ContentStore::Instance().Put(record);
        m_id = record.id;
    }
    void TearDown() override { PdfOptions::Instance().Reset(); }

    // Contents are kept as base64, while the outside tools need the raw bytes. A failed ASSERT
    // leaves only this helper, not the test that called it.
    void WriteContent(const std::string& id, const std::string& file)
    {
        const ContentRecord* record = ContentStore::Instance().Find(id.c_str());
        ASSERT_NE(record, nullptr);
        const Bytes bytes = Unbase64(record->data);
        WriteFile(m_dir / file, bytes);
    }

    // openssl's values of the signer for the types 1, 2, 8, 9 and 10: the
    // serial number in decimal and in upper-case hexadecimal without
    // leading zeros, the validity dates as "%d.%m.%Y", the SHA-1 thumbprint.
    std::vector<std::string> OpenSslValues()
    {
        // openssl prints a name, "=" and the value, as in "serial=5101"; what follows the first
        // "=" is kept.
        auto field = [&](const char* option) {
            std::string line = Output({"openssl", "x509", "-in", m_signer / "signer.crt", "-noout", option}, m_dir);
            return line.substr(line.find('=') + 1);
        };
        const std::string hex = field("-serial");
        // A serial number can be up to 20 bytes long, too large for the integer types of C++, and
        // Python's integers have no such limit.
        const std::string decimal = Output({"python3", "-c", "print(int('" + hex + "', 16))"}, m_dir);
        // Printed in UTC, since a local zone could move a date near midnight to the neighbouring
        // day.
        auto date = [&](const char* option) {
            return Output({"date", "-u", "-d", field(option), "+%d.%m.%Y"}, m_dir);
        };
        std::string thumbprint = field("-fingerprint");
        thumbprint.erase(std::remove(thumbprint.begin(), thumbprint.end(), ':'), thumbprint.end());
        return {decimal, HexNumber(hex), date("-startdate"), date("-enddate"), thumbprint};
    }
    // Brings two spellings of a number to one form: "0a1f" becomes "A1F". At least one digit
    // stays, so "000" becomes "0".
    static std::string HexNumber(std::string hex)
    {
        std::transform(hex.begin(), hex.end(), hex.begin(), ::toupper);
        hex.erase(0, std::min(hex.find_first_not_of('0'), hex.size() - 1));
        return hex;
    }
    // The PEM text of the first certificate of the saved history, as
    // xmllint reads the properties file, without line ends.
    std::string FirstInHistory()
    {
        const std::string data = Output({"xmllint", "--xpath",
                                         "string(/QelPennonExt/SignerCertificateHistory/Certificate[1]/Data)",
                                         PropertyStore::Instance().Path()},
                                        m_dir);
        const Bytes pem = Unbase64(data);
        return WithoutSpace(std::string(pem.begin(), pem.end()));
    }
    static unsigned IdNumber(const std::string& id) { return static_cast<unsigned>(std::stoul(id.substr(5))); }

    StoredSigner m_signer;
    TempDir m_dir;
    std::string m_pdf;
    std::string m_id;
};

} // namespace

TEST_F(SignatureTest, DetachedCadesOfAStoredPdfIsANewContentThatOpenSslVerifies)
{
    char* out = nullptr;
    ASSERT_EQ(OvkxCadesSignDetached(m_id.c_str(), 0, &out), 0);
    const std::string id = Taken(out);
    // rfind with position 0 can match only at the start, which makes it a prefix test.
    ASSERT_EQ(id.rfind("OVKX_", 0), 0u) << id;
    const ContentRecord* record = ContentStore::Instance().Find(id.c_str());
    ASSERT_NE(record, nullptr);
    EXPECT_EQ(record->fileName, L"a.pdf.p7s");
    EXPECT_EQ(record->name, L"a.pdf.p7s");
    WriteContent(id, "a.pdf.p7s");
    // The signature is detached, so the PDF is given with -content; -binary keeps openssl from
    // changing line ends, which would alter the digest.
    EXPECT_TRUE(OpenSsl(m_dir, {"cms", "-verify", "-binary", "-inform", "DER", "-in", "a.pdf.p7s", "-content",
                                "a.pdf", "-CAfile", m_signer / "ca.crt", "-out", "verified.bin"}));

    // The signer is first in the saved history.
    EXPECT_EQ(FirstInHistory(), WithoutSpace(m_signer.Pem()));
}

TEST_F(SignatureTest, SignatureOfDataIsReturnedAndNothingIsStored)
{
    const unsigned before = NextContentNumber();
    char* out = nullptr;
    ASSERT_EQ(OvkxCmsSign(Base64(Bytes{'p', 'l', 'a', 'i', 'n'}).c_str(), &out), 0);
    const std::string signature = Taken(out);
    out = nullptr;
    // The first call returned, say, 8; the second takes number 8 for itself and returns 9. A
    // content stored in between would make it 10.
    EXPECT_EQ(NextContentNumber(), before + 1) << "no content was stored";
    WriteFile(m_dir / "s.p7m", Unbase64(signature));
    // No -content here: the signed data is inside the signature, and openssl writes it out for the
    // comparison.
    ASSERT_TRUE(OpenSsl(m_dir, {"cms", "-verify", "-binary", "-inform", "DER", "-in", "s.p7m", "-CAfile",
                                m_signer / "ca.crt", "-out", "content.txt"}));
    EXPECT_EQ(ReadText(m_dir / "content.txt"), "plain");
    // An ID that names nothing signs nothing.
    EXPECT_EQ(OvkxCadesSign("OVKX_999999", 0, &out), OVKX_E_CONTENT_NOT_FOUND);
    // The first ID is a stored PDF, so the code can only come from the second one.
    EXPECT_EQ(OvkxCmsCoSignDetached(m_id.c_str(), "OVKX_999999", &out), OVKX_E_CONTENT_NOT_FOUND);
    EXPECT_EQ(OvkxCmsSign(nullptr, &out), OVKX_E_INVALID_ARGUMENT);
    // The pointer was cleared after the signature was taken, so this covers all three refused
    // calls.
    EXPECT_EQ(out, nullptr);
}

TEST_F(SignatureTest, PadesOfAStoredPdfKeepsItsNameAndIsValid)
{
    ASSERT_EQ(OvkxPdfOptionsSetSignatureType(0), 0);
    ASSERT_EQ(OvkxPdfOptionsSetDescription("Signed for the test"), 0);
    ASSERT_EQ(OvkxPdfOptionsSetPosX(50), 0);
    ASSERT_EQ(OvkxPdfOptionsSetPosY(50), 0);
    ASSERT_EQ(OvkxPdfOptionsSetWidth(200), 0);
    ASSERT_EQ(OvkxPdfOptionsSetHeight(60), 0);
    char* out = nullptr;
    ASSERT_EQ(OvkxPadesSign(m_id.c_str(), 0, &out), 0);
    const std::string id = Taken(out);
    const ContentRecord* record = ContentStore::Instance().Find(id.c_str());
    ASSERT_NE(record, nullptr);
    // The signature is inside the PDF, so the name gets no ".p7s" as the detached one does.
    EXPECT_EQ(record->fileName, L"a.pdf");
    WriteContent(id, "signed.pdf");
    const std::string pdfsig = Output({"pdfsig", m_dir / "signed.pdf"}, m_dir);
    EXPECT_NE(pdfsig.find("Signature is Valid."), std::string::npos) << pdfsig;
    // pdfsig judges the signature, and qpdf the structure of the file that signing has changed.
    Output({"qpdf", "--check", m_dir / "signed.pdf"}, m_dir);
}

TEST_F(SignatureTest, CertificateValuesEqualOpenSsls)
{
    const std::string pem = m_signer.Pem();
    auto value = [&](unsigned type) {
        char* out = nullptr;
        EXPECT_EQ(OvkxCertificateGetValue(pem.c_str(), type, &out), 0) << type;
        return Taken(out);
    };
    const std::vector<std::string> expected = OpenSslValues();
    EXPECT_EQ(value(1), expected[0]);
    // Only the number is compared, so upper or lower case and leading zeros do not matter for type
    // 2.
    EXPECT_EQ(HexNumber(value(2)), expected[1]);
    EXPECT_EQ(value(8), expected[2]);
    EXPECT_EQ(value(9), expected[3]);
    EXPECT_EQ(value(10), expected[4]);
    EXPECT_EQ(value(6), "true");
    EXPECT_EQ(value(3), "Extension Signer");
    char* out = nullptr;
    EXPECT_EQ(OvkxCertificateGetValue(pem.c_str(), 13, &out), OVKX_E_INVALID_ARGUMENT);
    EXPECT_EQ(OvkxCertificateGetValue(pem.c_str(), 0, &out), OVKX_E_INVALID_ARGUMENT);
    // Checked before the next calls, which write to the same pointer.
    EXPECT_EQ(out, nullptr);

    ASSERT_EQ(OvkxCertificateEnumerateStore(0, &out), 0);
    EXPECT_EQ(WithoutSpace(Taken(out)), WithoutSpace(pem));
    // With one certificate, 1 is the first index past the end.
    EXPECT_EQ(OvkxCertificateEnumerateStore(1, &out), OVKX_E_INDEX);
    EXPECT_EQ(OvkxCertificateEnumerateStore(-1, &out), OVKX_E_INDEX);
    ASSERT_EQ(OvkxSignerGetCertificate(&out), 0);
    EXPECT_EQ(WithoutSpace(Taken(out)), WithoutSpace(pem));
    int32_t count = -1;
    // Serial numbers are separated by semicolons. Spaces around them, an unknown number and an
    // empty item at the end must not prevent the match with the signer's decimal serial number.
    ASSERT_EQ(OvkxCertificateLoadUserKeyStoreSN(0, (" 1A2B ; " + value(1) + " ;").c_str(), 0, &count), 0);
    EXPECT_EQ(count, 1);
    ASSERT_EQ(OvkxCertificateLoadUserKeyStoreSN(0, "1A2B;3C4D", 1, &count), 0);
    // A filter that matches nothing is a success with 0 certificates, not an error.
    EXPECT_EQ(count, 0);
    EXPECT_EQ(OvkxCertificateLoadUserKeyStoreJSON(0, "{not json", &count, 1), OVKX_E_FILTER);
    EXPECT_EQ(count, 0) << "a failed load leaves the count";
    // An object without conditions filters nothing out, so the signer is found again.
    ASSERT_EQ(OvkxCertificateLoadUserKeyStoreJSON(0, "{}", &count, 1), 0);
    EXPECT_EQ(count, 1);
}

TEST_F(SignatureTest, ACHostSignsWithTheSignerOfMy)
{
    TempDir out;
    const std::string home = ExtensionHome::Started().Home();
    // The host is a process of its own that uses this process's home and the signer in "MY". Exit
    // status 0 means that all its calls answered as expected; the files it wrote are checked
    // below.
    ASSERT_EQ(WaitExitStatus(Spawn({QEL_SIGNATURE_HOST, QEL_PENNONEXT_LIBRARY, home, m_dir / "a.pdf", out.Path()})),
              0);
    std::istringstream ids(ReadText(out / "ids.txt"));
    std::string pdfId, cadesId, padesId;
    std::getline(ids, pdfId);
    std::getline(ids, cadesId);
    std::getline(ids, padesId);
    // If the PDF got number n, the CAdES signature is n + 1 and the PAdES one n + 2, although the
    // CMS call was made between them.
    EXPECT_EQ(IdNumber(cadesId), IdNumber(pdfId) + 1);
    EXPECT_EQ(IdNumber(padesId), IdNumber(cadesId) + 1) << "the CMS signature of data stored nothing";

    WriteFile(m_dir / "a.pdf.p7s", Unbase64(WithoutSpace(ReadText(out / "cades.b64"))));
    EXPECT_TRUE(OpenSsl(m_dir, {"cms", "-verify", "-binary", "-inform", "DER", "-in", "a.pdf.p7s", "-content",
                                "a.pdf", "-CAfile", m_signer / "ca.crt", "-out", "verified.bin"}));
    WriteFile(m_dir / "data.p7m", Unbase64(WithoutSpace(ReadText(out / "cms.b64"))));
    EXPECT_TRUE(OpenSsl(m_dir, {"cms", "-verify", "-binary", "-inform", "DER", "-in", "data.p7m", "-CAfile",
                                m_signer / "ca.crt", "-out", "data.txt"}));
    EXPECT_EQ(ReadText(m_dir / "data.txt"), "hello");
    WriteFile(m_dir / "signed.pdf", Unbase64(WithoutSpace(ReadText(out / "pades.b64"))));
    const std::string pdfsig = Output({"pdfsig", m_dir / "signed.pdf"}, m_dir);
    EXPECT_NE(pdfsig.find("Signature is Valid."), std::string::npos) << pdfsig;
    Output({"qpdf", "--check", m_dir / "signed.pdf"}, m_dir);

    std::istringstream values(ReadText(out / "values.txt"));
    std::vector<std::string> got;
    for (std::string line; std::getline(values, line);)
        got.push_back(line);
    ASSERT_EQ(got.size(), 5u);
    // The second line is type 2, whose spelling may differ; the other four must match openssl's
    // values exactly.
    got[1] = HexNumber(got[1]);
    EXPECT_EQ(got, OpenSslValues());
    // This time the history was saved by the host's process, in the home it was given.
    EXPECT_EQ(FirstInHistory(), WithoutSpace(m_signer.Pem()));
}
