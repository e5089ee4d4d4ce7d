// PAdES signing through the C interface in process, checked by the real
// validators: qpdf --check, pdfsig, openssl cms -verify over the ByteRange
// and openssl ts -verify for document time stamps from the local TSA.
#include "PadesTestFiles.h"

#include <pennon/QelPennon.h>

#include <pades/PadesException.h>
#include <pades/SignaturePadesBES.h>
#include <pades/SignatureTypeDetector.h>
#include <pades/SignedPades.h>
#include <pades/SignerPadesBES.h>

#include <crypt2/CryptException.h>
#include <crypt2/SignerCms.h>
#include <crypt2/ValidationDataStore.h>
#include <crypt2/VerifierCms.h>
#include <crypt2/VerifierTimeStamp.h>
#include <crypt2/X509Chain.h>
#include <crypt2/X509Store.h>
#include <http/CurlHttpClient.h>
#include <tsp/TspClient.h>

#include <pdfcore/PDFArray.h>
#include <pdfcore/PDFDictionary.h>
#include <pdfcore/PDFReferenceObj.h>
#include <pdfcore/PDFStreamContent.h>
#include <pdfcore/PDFDoc.h>
#include <pdfcore/PDFException.h>
#include <pdfcore/PDFFile.h>
#include <pdfcore/PDFInteger.h>
#include <pdfcore/PDFName.h>
#include <pdfcore/PDFSigAppInvisible.h>
#include <pdfcore/PDFSignerSig.h>
#include <pdfcore/XRefTable.h>

#include <testsupport/Spawn.h>
#include <tsa/PeerProcess.h>
#include <tsa/TsaSignerCases.h>
#include <tsp/TspTimeStamp.h>

#include <gtest/gtest.h>
#include <openssl/evp.h>

#include <fcntl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <fstream>
#include <functional>
#include <iterator>
#include <memory>
#include <string>

using namespace PadesTest;
using TestSupport::OpenSsl;
using TestSupport::ReadFileBytes;
using TestSupport::TempDir;

namespace {

struct ToolResult {
    int status = -1;
    std::string output;
};

// A program's exit status and its output (standard output and error).
ToolResult RunTool(const TempDir& dir, std::vector<std::string> argv)
{
    TestSupport::SpawnActions actions;
    actions.Open(1, dir / "tool.log", O_WRONLY | O_CREAT | O_TRUNC, 0600).Dup(1, 2).Open(0, "/dev/null", O_RDONLY);
    ToolResult result;
    result.status = TestSupport::WaitExitStatus(TestSupport::Spawn(std::move(argv), actions));
    std::ifstream in(dir / "tool.log");
    result.output.assign(std::istreambuf_iterator<char>(in), {});
    return result;
}

std::string ReadText(const std::string& path)
{
    const auto bytes = ReadFileBytes(path);
    return std::string(bytes.begin(), bytes.end());
}

// Under the sanitizers, which read many times slower, crafted files are
// this much smaller and their bound this much wider.
#if defined(__SANITIZE_ADDRESS__)
constexpr int kSanitizerShrink = 10;
constexpr long kSanitizerWiden = 4;
#else
constexpr int kSanitizerShrink = 1;
constexpr long kSanitizerWiden = 1;
#endif

// The processor time this process and the children it waited for have
// taken so far, in milliseconds.
long ProcessorMilliseconds()
{
    long total = 0;
    for (const int who : {RUSAGE_SELF, RUSAGE_CHILDREN}) {
        rusage usage {};
        ::getrusage(who, &usage);
        total += (usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) * 1000L +
                 (usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1000L;
    }
    return total;
}

// Runs the work, which is to take at most 2 s of processor time (the
// program's and that of the peers it runs): work linear in a file's size
// stays far below this, the quadratic readings of crafted files are far
// above it, and other processes of a loaded machine add nothing to it.
void WithinBound(const char* path, const std::function<void()>& work)
{
    const long start = ProcessorMilliseconds();
    work();
    const long took = ProcessorMilliseconds() - start;
    EXPECT_LT(took, 2000 * kSanitizerWiden) << path << " took " << took << " ms of processor time";
}

size_t Count(const std::string& text, const std::string& part)
{
    size_t count = 0;
    for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1))
        ++count;
    return count;
}

class PadesSigningTest : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        s_dir = new TempDir;
        ASSERT_TRUE(MakeSigner(*s_dir));
        ASSERT_TRUE(TestSupport::GenerateKey(*s_dir, "rsa2048", "stranger"));
        ASSERT_TRUE(OpenSsl(*s_dir, {"req", "-new", "-x509", "-key", "stranger.pem", "-subj", "/CN=Stranger",
                                     "-days", "5", "-out", "stranger.crt"}));
        s_tsa = new QelTesting::PeerProcess({"python3", QelTesting::TsaServerScript(), QelTesting::TsaPkiDirectory()},
                                            QelTesting::TsaPkiDirectory());
    }
    static void TearDownTestSuite()
    {
        delete s_tsa;
        delete s_dir;
    }

    void SetUp() override
    {
        ASSERT_EQ(OvkInitializeLibrary(nullptr), 0);
        const std::string p12 = Base64(ReadFileBytes(*s_dir / "signer.p12"));
        ASSERT_EQ(OvkOpenMemCertStore(p12.c_str(), u"secret", &m_store), 0);
        m_certificate = ReadText(*s_dir / "signer.crt");
    }
    void TearDown() override
    {
        OvkCloseCertStore(m_store);
        OvkFinalizeLibrary();
    }

    void UseTsa(const std::string& variant, int32_t hash = 3)
    {
        const std::string url = "http://127.0.0.1:" + std::to_string(s_tsa->Port()) + "/" + variant;
        m_tsaUrl = std::u16string(url.begin(), url.end());
        TimeStampOptions options{};
        options.clientKind = 1;
        options.tsaUrl = m_tsaUrl.c_str();
        options.hashAlgorithm = hash;
        ASSERT_EQ(OvkSetTimeStampOptions(&options), 0);
    }

    // The signed file, or empty with the status in *status.
    std::string Sign(const std::string& pdf, int32_t profile, int32_t* status = nullptr, int32_t timeStamp = 0)
    {
        PadesSignParams params{};
        params.profile = profile;
        params.location = u"Praha";
        params.reason = u"Schváleno";
        params.signerName = u"PAdES Signer";
        params.signatureTimeStamp = timeStamp;
        char* out = nullptr;
        const std::string text = Base64(pdf);
        const int32_t result = OvkSignPades(&params, m_store, m_certificate.c_str(), text.c_str(), &out);
        if (status != nullptr)
            *status = result;
        else
            EXPECT_EQ(result, 0) << std::hex << result;
        if (out == nullptr)
            return std::string();
        const Bytes bytes = FromBase64(out);
        OvkFreeBuffer(out);
        return std::string(bytes.begin(), bytes.end());
    }

    // The file as the engine writes it: opened, one catalog entry changed,
    // saved as an update.
    static std::string EngineWritten(const std::string& pdf)
    {
        QelPDFCoreLib::PDFFile file;
        file.OpenBuffer(QelPDFCoreLib::PDFBytes(pdf.begin(), pdf.end()));
        file.GetDoc()->GetRoot(-1)->SetDictEntry(L"PageMode", new QelPDFCoreLib::PDFName(L"UseNone"), true);
        const auto bytes = file.WriteBuffer();
        return std::string(bytes.begin(), bytes.end());
    }

    std::string QpdfXRefStream(const std::string& pdf)
    {
        TestSupport::WriteText(*s_dir / "plain.pdf", pdf);
        const ToolResult qpdf = RunTool(*s_dir, {"qpdf", "--object-streams=generate", *s_dir / "plain.pdf",
                                             *s_dir / "xrefstream.pdf"});
        EXPECT_EQ(qpdf.status, 0) << qpdf.output;
        return ReadText(*s_dir / "xrefstream.pdf");
    }

    // openssl cms -verify of the n-th signature over its ranges.
    void ExpectCmsVerifies(const std::string& file, int n)
    {
        const auto ranges = ByteRange(file, n);
        ASSERT_EQ(ranges.size(), 2u);
        EXPECT_EQ(ranges[0].first, 0);
        const long hole = ranges[1].first - ranges[0].second;
        EXPECT_EQ(file[static_cast<size_t>(ranges[0].second)], '<');
        EXPECT_EQ(file[static_cast<size_t>(ranges[1].first - 1)], '>');
        EXPECT_GT(hole, 2);
        TestSupport::WriteText(*s_dir / "ranges.bin", SignedBytes(file, ranges));
        TestSupport::WriteText(*s_dir / "sig.der", ContentsDer(file, ranges));
        const ToolResult cms = RunTool(*s_dir, {"openssl", "cms", "-verify", "-binary", "-inform", "DER", "-in",
                                            *s_dir / "sig.der", "-content", *s_dir / "ranges.bin", "-CAfile",
                                            *s_dir / "ca.crt", "-purpose", "any", "-out", "/dev/null"});
        EXPECT_EQ(cms.status, 0) << cms.output;
    }

    static TempDir* s_dir;
    static QelTesting::PeerProcess* s_tsa;
    CertStoreHandle* m_store = nullptr;
    std::string m_certificate;
    std::u16string m_tsaUrl;
};

TempDir* PadesSigningTest::s_dir = nullptr;
QelTesting::PeerProcess* PadesSigningTest::s_tsa = nullptr;

TEST_F(PadesSigningTest, TwoBesSignaturesAreValidForQpdfPdfsigAndOpenssl)
{
    struct Source {
        const char* name;
        std::string pdf;
    };
    const Source sources[] = {{"engine-written", EngineWritten(SimplePdf(1))},
                              {"qpdf cross-reference stream", QpdfXRefStream(SimplePdf(2))}};
    for (const Source& source : sources) {
        SCOPED_TRACE(source.name);
        const std::string once = Sign(source.pdf, 0);
        ASSERT_FALSE(once.empty());
        EXPECT_EQ(once.compare(0, source.pdf.size(), source.pdf), 0) << "an incremental update";
        const std::string twice = Sign(once, 0);
        ASSERT_FALSE(twice.empty());
        EXPECT_EQ(Count(twice, "/SubFilter /ETSI.CAdES.detached"), 2u);
        const std::string path = *s_dir / "twice.pdf";
        TestSupport::WriteText(path, twice);

        const ToolResult qpdf = RunTool(*s_dir, {"qpdf", "--check", path});
        EXPECT_EQ(qpdf.status, 0) << qpdf.output;
        const ToolResult pdfsig = RunTool(*s_dir, {"pdfsig", path});
        EXPECT_EQ(pdfsig.status, 0) << pdfsig.output;
        EXPECT_EQ(Count(pdfsig.output, "Signature is Valid."), 2u) << pdfsig.output;
        const size_t second = pdfsig.output.find("Signature #2");
        ASSERT_NE(second, std::string::npos) << pdfsig.output;
        EXPECT_NE(pdfsig.output.substr(0, second).find("Not total document signed"), std::string::npos)
            << pdfsig.output;
        EXPECT_NE(pdfsig.output.find("Total document signed", second), std::string::npos) << pdfsig.output;

        ExpectCmsVerifies(twice, 0);
        ExpectCmsVerifies(twice, 1);
        // The ByteRange covers all but the Contents hole: from the first byte
        // to the hole's <, and from after its > to the last byte.
        const auto last = ByteRange(twice, 1);
        ASSERT_EQ(last.size(), 2u);
        EXPECT_EQ(last[0].first, 0);
        const auto holeStart = static_cast<size_t>(last[0].second);
        const auto holeEnd = static_cast<size_t>(last[1].first);
        ASSERT_LT(holeStart + 1, holeEnd);
        ASSERT_LE(holeEnd, twice.size());
        EXPECT_EQ(twice.rfind("/Contents", holeStart), twice.find_last_not_of(" ", holeStart - 1) - 8)
            << "the hole is the value of Contents";
        EXPECT_EQ(twice[holeStart], '<');
        EXPECT_EQ(twice[holeEnd - 1], '>');
        EXPECT_EQ(twice.find_first_not_of("0123456789abcdefABCDEF", holeStart + 1), holeEnd - 1)
            << "only the hex digits of the value lie between";
        EXPECT_EQ(static_cast<size_t>(last[1].first + last[1].second), twice.size());
    }
}

TEST_F(PadesSigningTest, DocumentTimeStampVerifiesWithOpensslTs)
{
    UseTsa("tsa");
    const std::string stamped = Sign(EngineWritten(SimplePdf(1)), 3);
    ASSERT_FALSE(stamped.empty());
    EXPECT_NE(stamped.find("/SubFilter /ETSI.RFC3161"), std::string::npos);
    EXPECT_NE(stamped.find("/ESIC"), std::string::npos) << "the catalog's Extensions name ESIC";
    const auto ranges = ByteRange(stamped);
    ASSERT_EQ(ranges.size(), 2u);
    EXPECT_EQ(ranges[1].first - ranges[0].second, 2 * 4401 + 2) << "4400 bytes reserved, and one byte more";
    TestSupport::WriteText(*s_dir / "ranges.bin", SignedBytes(stamped, ranges));
    TestSupport::WriteText(*s_dir / "token.der", ContentsDer(stamped, ranges));
    const std::string pki = QelTesting::TsaPkiDirectory();
    const ToolResult ts = RunTool(*s_dir, {"openssl", "ts", "-verify", "-data", *s_dir / "ranges.bin", "-in",
                                       *s_dir / "token.der", "-token_in", "-CAfile", pki + "/root.pem",
                                       "-untrusted", pki + "/tsa.pem"});
    EXPECT_EQ(ts.status, 0) << ts.output;
    EXPECT_NE(ts.output.find("Verification: OK"), std::string::npos) << ts.output;
    TestSupport::WriteText(*s_dir / "stamped.pdf", stamped);
    const ToolResult qpdf = RunTool(*s_dir, {"qpdf", "--check", *s_dir / "stamped.pdf"});
    EXPECT_EQ(qpdf.status, 0) << qpdf.output;
}

// The verifier of document and signature time stamps takes a token only
// from a certificate for time stamping alone (145) that the token's
// signing-certificate attribute names (144, the message's own check), in
// both of its forms, and, where it verifies the TSA's path, whose further
// certificates the attribute names are of that path (144), as `openssl ts
// -verify` does.
TEST_F(PadesSigningTest, TimeStampVerifierTakesOnlyATimeStampingCertificateTheTokenNames)
{
    const std::string document = "revision";
    Bytes digest(32);
    EVP_Digest(document.data(), document.size(), digest.data(), nullptr, EVP_sha256(), nullptr);
    QelCrypt2Lib::VerifierCades unchained;
    unchained.SetVerifyOption(0);
    // The path up to the test root, without revocation data.
    QelCrypt2Lib::X509MemoryStore trust;
    const Bytes rootDer = QelTesting::TsaCertificateDer("root.pem");
    ASSERT_FALSE(rootDer.empty());
    trust.AddCertificate(QelCrypt2Lib::X509Certificate(rootDer.data(), static_cast<int>(rootDer.size())));
    QelCrypt2Lib::X509ChainPolicy policy;
    policy.SetChainBuildMode(4);
    policy.SetRevocationOption(0);
    policy.SetTrustStore(&trust);
    QelCrypt2Lib::X509MemoryStore extra;
    policy.SetExtraStore(&extra);
    policy.SetPurpose(X509_PURPOSE_TIMESTAMP_SIGN);
    QelCrypt2Lib::VerifierCades chained;
    chained.SetVerifyOption(2);
    chained.SetChainPolicy(&policy);
    for (const QelTesting::TsaSignerCase& c : QelTesting::TsaSignerCases()) {
        const Bytes token = QelTesting::FetchTimeStampToken(s_tsa->Port(), c.path, digest);
        QelTsp2Lib::TspTimeStamp stamp;
        stamp.Decode(token.data(), token.size());
        const QelCrypt2Lib::ByteArray message(document.begin(), document.end());
        for (const QelCrypt2Lib::VerifierCades* verifier : {&unchained, &chained}) {
            const bool path = verifier == &chained;
            const int expected = c.verdict == QelTesting::TsaSignerVerdict::Sound ? 0
                                 : c.verdict == QelTesting::TsaSignerVerdict::NotForTimeStamping ? 145
                                 : c.verdict == QelTesting::TsaSignerVerdict::OtherPathCertificate && !path ? 0
                                                                                                             : 144;
            for (const bool storeForm : {false, true}) {
                // The store form verifies a path only with revocation data.
                if (storeForm && path)
                    continue;
                QelCrypt2Lib::VerifierTimeStamp tokenVerifier(&stamp);
                QelCrypt2Lib::ValidationDataStore store;
                QelCrypt2Lib::X509Chain* chain = nullptr;
                int code = 0;
                try {
                    if (storeForm)
                        tokenVerifier.Verify(message, *verifier, &store, &chain);
                    else
                        tokenVerifier.Verify(message, *verifier, static_cast<QelCrypt2Lib::CryptTime*>(nullptr), &chain);
                } catch (const QelCrypt2Lib::CryptException& e) {
                    code = e.GetErrorNumber();
                }
                delete chain;
                EXPECT_EQ(code, expected) << c.name << (storeForm ? " (store form)" : "")
                                          << (path ? " with the path" : "");
            }
        }
        EXPECT_EQ(QelTesting::OpensslVerifyToken(token, digest), c.verdict == QelTesting::TsaSignerVerdict::Sound ? 0 : 1)
            << c.name;
    }
}

TEST_F(PadesSigningTest, ATokenThatFailsItsChecksIsNeverEmbedded)
{
    // The authority answers for another imprint or nonce: the document time
    // stamp, the signature time stamp of PAdES-BES and the one added to a
    // signed file all fail, and no output is given.
    const std::string pdf = EngineWritten(SimplePdf(1));
    const std::string signedOnce = Sign(pdf, 0);
    for (const char* variant : {"imprint", "nonce"}) {
        SCOPED_TRACE(variant);
        UseTsa(variant);
        int32_t status = 0;
        EXPECT_TRUE(Sign(pdf, 3, &status).empty());
        EXPECT_EQ(static_cast<uint32_t>(status) & 0xFFFF0000u, static_cast<uint32_t>(OVK_FAMILY_TSP));
        EXPECT_TRUE(Sign(pdf, 0, &status, 1).empty());
        EXPECT_NE(status, 0);
        char* out = reinterpret_cast<char*>(0x1);
        const std::string text = Base64(signedOnce);
        EXPECT_NE(OvkTimeStampPades(text.c_str(), &out), 0);
        EXPECT_EQ(out, reinterpret_cast<char*>(0x1)) << "the output is left alone";
    }
}

TEST_F(PadesSigningTest, AFailedSigningLeavesTheDocumentAsLoaded)
{
    // A signature time stamp is asked for, but the authority answers 503:
    // the prepared revision with its empty Contents is dropped, and the
    // document signs afterwards as if nothing had happened.
    const std::string pdf = EngineWritten(SimplePdf(1));
    const Bytes p12 = ReadFileBytes(*s_dir / "signer.p12");
    QelCrypt2Lib::X509MemoryStore store(p12.data(), static_cast<int>(p12.size()), L"secret");
    QelCrypt2Lib::X509Certificate certificate(m_certificate.c_str());
    ASSERT_TRUE(store.FindCertificate(certificate, true));
    QelHttpClientLib::CurlHttpClient http;
    QelTsp2Lib::TspClientHttp tsp;
    tsp.m_pClient = &http;
    tsp.m_eHashAlg = 3;
    const std::string url = "http://127.0.0.1:" + std::to_string(s_tsa->Port()) + "/503";
    tsp.m_wszTsaAddress = std::wstring(url.begin(), url.end());
    QelCrypt2Lib::SignerCades settings(certificate);
    settings.SetCertificateOption(1);
    settings.SetHashAlgorithm(3);
    settings.SetTspClient(&tsp);

    QelPades2Lib::SignedPades document;
    document.Load(QelPDFCoreLib::PDFBytes(pdf.begin(), pdf.end()));
    QelPDFCoreLib::PDFSignerSig pdfSigner(QelPDFCoreLib::cptPadesBes);
    pdfSigner.SetAppearance(QelPDFCoreLib::PDFSigAppInvisible());
    QelPades2Lib::SignerPadesBES signer;
    signer.useTimeStamp = true;
    signer.signerCades = &settings;
    signer.pdfSigner = &pdfSigner;
    EXPECT_ANY_THROW(document.Sign(signer));
    ASSERT_NE(document.GetFile(), nullptr);
    EXPECT_EQ(std::string(document.GetFile()->GetBytes().begin(), document.GetFile()->GetBytes().end()), pdf)
        << "no prepared revision stays";
    EXPECT_TRUE(document.GetSignatures().empty());

    QelPDFCoreLib::PDFSignerSig again(QelPDFCoreLib::cptPadesBes);
    again.SetAppearance(QelPDFCoreLib::PDFSigAppInvisible());
    QelPades2Lib::SignerPadesBES plain;
    plain.signerCades = &settings;
    plain.pdfSigner = &again;
    document.Sign(plain);
    const auto saved = document.Save();
    const std::string file(saved.begin(), saved.end());
    EXPECT_EQ(Count(file, "/ByteRange"), 1u);
    ExpectCmsVerifies(file, 0);
    ASSERT_NE(document.GetSigningResult(), nullptr);
    ASSERT_NE(document.GetSigningResult()->hashType, nullptr);
    EXPECT_EQ(*document.GetSigningResult()->hashType, 3);
    ASSERT_NE(document.GetSigningResult()->signingTime, nullptr);
    EXPECT_GT(*document.GetSigningResult()->signingTime, 0) << "the dictionary's M";
}

TEST_F(PadesSigningTest, ATokenLargerThanItsReservedRoomFailsWithoutOutput)
{
    // An authority whose tokens carry a long certificate list: the token no
    // longer fits the 4400 bytes a document time stamp reserves.
    const std::string pki = QelTesting::TsaPkiDirectory();
    TempDir big;
    for (const char* name : {"tsa.pem", "tsa.key", "root.pem", "ts.cnf"})
        TestSupport::WriteFile(big / name, ReadFileBytes(pki + "/" + name));
    TestSupport::WriteText(big / "tsaserial", "01\n");
    std::string bundle = ReadText(pki + "/root.pem");
    for (int i = 0; i < 6; ++i) {
        const std::string name = "filler" + std::to_string(i);
        ASSERT_TRUE(OpenSsl(big, {"req", "-x509", "-newkey", "rsa:2048", "-nodes", "-keyout", name + ".key", "-subj",
                                  "/CN=Filler " + std::to_string(i), "-days", "2", "-out", name + ".pem"}));
        bundle += ReadText(big / (name + ".pem"));
    }
    TestSupport::WriteText(big / "bundle.pem", bundle);
    std::string config = ReadText(big / "ts.cnf");
    config.replace(config.find("certs = ./root.pem"), 18, "certs = ./bundle.pem");
    TestSupport::WriteText(big / "ts.cnf", config);
    QelTesting::PeerProcess tsa({"python3", QelTesting::TsaServerScript(), big.Path()}, big.Path());
    const std::string url = "http://127.0.0.1:" + std::to_string(tsa.Port()) + "/tsa";
    m_tsaUrl = std::u16string(url.begin(), url.end());
    TimeStampOptions options{};
    options.clientKind = 1;
    options.tsaUrl = m_tsaUrl.c_str();
    options.hashAlgorithm = 3;
    ASSERT_EQ(OvkSetTimeStampOptions(&options), 0);

    const std::string pdf = EngineWritten(SimplePdf(1));
    PadesSignParams params{};
    params.profile = 3;
    char* out = reinterpret_cast<char*>(0x1);
    const std::string text = Base64(pdf);
    EXPECT_EQ(OvkSignPades(&params, m_store, m_certificate.c_str(), text.c_str(), &out),
              static_cast<int32_t>(0x87850066))
        << "not enough space for the signature";
    EXPECT_EQ(out, reinterpret_cast<char*>(0x1));
}

TEST_F(PadesSigningTest, PadesHandleAndTimeStampRefusals)
{
    UseTsa("tsa");
    const std::string unsigned_ = EngineWritten(SimplePdf(1));
    const std::string text = Base64(unsigned_);
    PadesHandle* handle = nullptr;
    ASSERT_EQ(OvkOpenPades(text.c_str(), &handle), 0) << "a file without signatures opens";
    int32_t value = -1;
    EXPECT_EQ(OvkGetPadesCountSignatures(handle, &value), 0);
    EXPECT_EQ(value, 0);
    EXPECT_EQ(OvkGetPadesSignatureProfile(handle, 0, &value), 0);
    EXPECT_EQ(value, 5) << "past the end";
    unsigned char* der = nullptr;
    int32_t length = 0;
    EXPECT_EQ(OvkGetPadesSignatureTimeStampDer(handle, 0, &der, &length), static_cast<int32_t>(0x8785007A));
    EXPECT_EQ(OvkGetPadesSignatureCertificateSubject(handle, 0, &der, &length), static_cast<int32_t>(0x8785007A));
    EXPECT_EQ(OvkClosePades(handle), 0);
    EXPECT_EQ(OvkClosePades(handle), OVK_NTE_INVALID_HANDLE);

    char* out = nullptr;
    EXPECT_EQ(OvkTimeStampPades(text.c_str(), &out), static_cast<int32_t>(0x87850067)) << "no signature";
    const std::string bes = Sign(unsigned_, 0);
    const std::string besText = Base64(bes);
    ASSERT_EQ(OvkOpenPades(besText.c_str(), &handle), 0);
    EXPECT_EQ(OvkGetPadesSignatureTimeStampDer(handle, 0, &der, &length), 0);
    EXPECT_EQ(der, nullptr) << "a BES signature without a signature time stamp";
    EXPECT_EQ(length, 0);
    ASSERT_EQ(OvkGetPadesSignatureCertificateSubject(handle, 0, &der, &length), 0);
    EXPECT_GT(length, 0);
    OvkFreeBuffer(der);
    OvkClosePades(handle);

    ASSERT_EQ(OvkTimeStampPades(besText.c_str(), &out), 0);
    const std::string stampedText = out;
    OvkFreeBuffer(out);
    out = nullptr;
    EXPECT_EQ(OvkTimeStampPades(stampedText.c_str(), &out), static_cast<int32_t>(0x8785006A))
        << "the signature already holds a time stamp";
    const Bytes stamped = FromBase64(stampedText.c_str());
    ExpectCmsVerifies(std::string(stamped.begin(), stamped.end()), 0);
    const std::string docTs = Base64(Sign(bes, 3));
    EXPECT_EQ(OvkTimeStampPades(docTs.c_str(), &out), static_cast<int32_t>(0x87850067))
        << "the last signature is a document time stamp";

    EXPECT_EQ(OvkSetPadesFont(u"/nonexistent/font.ttf"), OVK_NTE_INVALID_PARAMETER);
    EXPECT_EQ(OvkSetPadesFont(u""), OVK_NTE_INVALID_PARAMETER);
    EXPECT_EQ(OvkSetPadesFont(u"/dev/zero"), OVK_NTE_INVALID_PARAMETER) << "no regular file";
    const std::string fifo = *s_dir / "font.fifo";
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    const std::u16string fifoPath(fifo.begin(), fifo.end());
    EXPECT_EQ(OvkSetPadesFont(fifoPath.c_str()), OVK_NTE_INVALID_PARAMETER) << "no regular file";
    unlink(fifo.c_str());
}

// Every text of the time-stamp options goes into a request line or a
// header: one with a line break of its own is refused when it is set.
TEST_F(PadesSigningTest, TimeStampOptionsWithLineBreaksAreRefused)
{
    const std::u16string injected = u"user\r\nX-Injected: evil";
    const std::u16string tsa = u"http://127.0.0.1:1/tsa";
    const std::u16string encoded = u"http://user%0D%0AX-Injected:%20evil@127.0.0.1:1/tsa";
    const struct {
        const char* name;
        const char16_t* TimeStampOptions::*field;
        int32_t clientKind;
        int32_t authKind;
        const std::u16string& text;
    } cases[] = {
        {"user name", &TimeStampOptions::userName, 8, 2, injected},
        {"password", &TimeStampOptions::password, 1, 2, injected},
        {"proxy user name", &TimeStampOptions::proxyUserName, 8, 0, injected},
        {"proxy password", &TimeStampOptions::proxyPassword, 5, 0, injected},
        {"proxy address", &TimeStampOptions::proxyUrl, 2, 0, injected},
        {"TSA address", &TimeStampOptions::tsaUrl, 7, 0, injected},
        {"TSA address's user part", &TimeStampOptions::tsaUrl, 7, 0, encoded},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TimeStampOptions options{};
        options.clientKind = c.clientKind;
        options.authKind = c.authKind;
        options.tsaUrl = tsa.c_str();
        options.proxyUrl = u"http://127.0.0.1:1";
        options.userName = u"user";
        options.password = u"pass";
        options.*c.field = c.text.c_str();
        EXPECT_EQ(OvkSetTimeStampOptions(&options), OVK_NTE_INVALID_PARAMETER);
        options.*c.field = u"plain";
        if (c.field == &TimeStampOptions::tsaUrl || c.field == &TimeStampOptions::proxyUrl)
            options.*c.field = tsa.c_str();
        EXPECT_EQ(OvkSetTimeStampOptions(&options), 0);
    }
}

TEST_F(PadesSigningTest, RefusalsComeBeforeAnyWork)
{
    const std::string text = Base64(SimplePdf(1));
    PadesSignParams params{};
    char* out = reinterpret_cast<char*>(0x1);
    EXPECT_EQ(OvkSignPades(nullptr, reinterpret_cast<CertStoreHandle*>(&params), nullptr, nullptr, nullptr),
              OVK_NTE_INVALID_HANDLE);
    params.profile = 1;
    EXPECT_EQ(OvkSignPades(&params, m_store, m_certificate.c_str(), text.c_str(), &out), OVK_NTE_INVALID_PARAMETER);
    EXPECT_EQ(out, reinterpret_cast<char*>(0x1));
    // A certificate the store does not hold.
    params.profile = 0;
    const std::string other = ReadText(*s_dir / "stranger.crt");
    EXPECT_EQ(OvkSignPades(&params, m_store, other.c_str(), text.c_str(), &out), OVK_NTE_NOT_FOUND);
    EXPECT_EQ(out, reinterpret_cast<char*>(0x1));
    EXPECT_EQ(OvkTimeStampPades("", &out), static_cast<int32_t>(0x87850064));
    OvkSetTimeStampOptions(nullptr);
    TimeStampOptions bad{};
    bad.clientKind = 9;
    EXPECT_EQ(OvkSetTimeStampOptions(&bad), OVK_NTE_INVALID_PARAMETER);
    EXPECT_EQ(OvkTimeStampPades(text.c_str(), &out), static_cast<int32_t>(0x87830064)) << "no time-stamp client";
}

// The file with a revision that adds the certificates to the document
// security store, written through the engine's object layer.
std::string WithDssRevision(const std::string& pdf, const std::vector<Bytes>& certificates)
{
    QelPDFCoreLib::PDFFile file;
    file.OpenBuffer(QelPDFCoreLib::PDFBytes(pdf.begin(), pdf.end()));
    QelPDFCoreLib::PDFDoc* doc = file.GetDoc();
    auto* list = new QelPDFCoreLib::PDFArray();
    for (const Bytes& der : certificates) {
        auto* stream = new QelPDFCoreLib::PDFStreamContent();
        doc->AddNewObject(stream);
        stream->SetData(QelPDFCoreLib::PDFBytes(der.begin(), der.end()));
        list->Add(QelPDFCoreLib::CreateDirect(stream));
    }
    auto* dss = new QelPDFCoreLib::PDFDictionary();
    dss->SetDictEntry(L"Certs", list, true);
    doc->GetRoot(-1)->SetDictEntry(L"DSS", dss, true);
    const auto bytes = file.WriteBuffer();
    return std::string(bytes.begin(), bytes.end());
}

struct Level {
    int32_t level;
    std::vector<int32_t> profiles;
};

// The level and profiles of every PAdES-BES signature, -1 for the others.
std::vector<Level> LevelsOf(const std::string& pdf)
{
    QelPades2Lib::SignedPades document;
    document.Load(QelPDFCoreLib::PDFBytes(pdf.begin(), pdf.end()));
    std::vector<Level> levels;
    for (const auto& signature : document.GetSignatures()) {
        if (auto* bes = dynamic_cast<QelPades2Lib::SignaturePadesBESBase*>(signature.get()))
            levels.push_back({bes->GetLevel(), bes->GetProfiles()});
        else
            levels.push_back({-1, {}});
    }
    return levels;
}

TEST_F(PadesSigningTest, TypeDetectorGivesLevelsOneToFourWithTheirProfiles)
{
    UseTsa("tsa");
    const std::string pdf = EngineWritten(SimplePdf(1));
    const std::string bes = Sign(pdf, 0);
    const std::string besT = Sign(pdf, 0, nullptr, 1);
    const std::string besDocTs = Sign(bes, 3);
    ASSERT_TRUE(OpenSsl(*s_dir, {"x509", "-in", "ca.crt", "-outform", "DER", "-out", "ca.der"}));
    const std::string withDss = WithDssRevision(besT, {ReadFileBytes(*s_dir / "ca.der")});
    const std::string withDssTs = Sign(withDss, 3);
    const std::string besDocTsDss = WithDssRevision(besDocTs, {ReadFileBytes(*s_dir / "ca.der")});
    const std::string besDocTsDssTs = Sign(besDocTsDss, 3);

    struct Case {
        const char* name;
        const std::string& file;
        std::vector<int32_t> levels;
    };
    const Case cases[] = {
        {"signature", bes, {1}},
        {"with a signature time stamp", besT, {2}},
        {"followed by a document time stamp", besDocTs, {2, -1}},
        {"with a signature time stamp and a DSS revision", withDss, {3}},
        {"with a signature time stamp, a DSS revision and a document time stamp", withDssTs, {4, -1}},
        {"document time stamp, DSS revision", besDocTsDss, {3, -1}},
        {"document time stamp, DSS revision, document time stamp", besDocTsDssTs, {4, -1, -1}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_FALSE(c.file.empty());
        const std::vector<Level> levels = LevelsOf(c.file);
        ASSERT_EQ(levels.size(), c.levels.size());
        for (size_t i = 0; i < levels.size(); ++i) {
            EXPECT_EQ(levels[i].level, c.levels[i]) << "signature " << i;
            if (levels[i].level >= 0) {
                EXPECT_EQ(levels[i].profiles, QelPades2Lib::SignatureTypeDetector::ProfilesOf(c.levels[i]));
            }
        }
    }
    EXPECT_EQ(QelPades2Lib::SignatureTypeDetector::ProfilesOf(4), (std::vector<int32_t>{3, 7, 2, 6, 1, 5, 0, 4}));
    EXPECT_EQ(QelPades2Lib::SignatureTypeDetector::ProfilesOf(2), (std::vector<int32_t>{1, 5, 0, 4}));
}

TEST_F(PadesSigningTest, ADamagedStoreItemIsSkipped)
{
    ASSERT_TRUE(OpenSsl(*s_dir, {"x509", "-in", "ca.crt", "-outform", "DER", "-out", "ca.der"}));
    ASSERT_TRUE(OpenSsl(*s_dir, {"x509", "-in", "signer.crt", "-outform", "DER", "-out", "signer.der"}));
    const std::string bes = Sign(EngineWritten(SimplePdf(1)), 0);
    const std::string pdf = WithDssRevision(
        bes, {ReadFileBytes(*s_dir / "ca.der"), Bytes{0x30, 0x03, 0x02, 0x01}, ReadFileBytes(*s_dir / "signer.der")});
    QelPades2Lib::SignedPades document;
    document.Load(QelPDFCoreLib::PDFBytes(pdf.begin(), pdf.end()));
    document.LoadAllValidationData();
    EXPECT_EQ(document.GetAllValidationData().certificates.size(), 2u) << "the two good certificates";
    EXPECT_EQ(document.GetValidationDataAddedAfterLastSignature().certificates.size(), 2u)
        << "added in the revision after the signature";
    ASSERT_EQ(document.GetSignatures().size(), 1u);
    auto* signature = dynamic_cast<QelPades2Lib::SignaturePadesBESBase*>(document.GetSignatures()[0].get());
    ASSERT_NE(signature, nullptr);
    EXPECT_EQ(signature->GetLevel(), 1) << "validation data without a time stamp before it leaves level 1";
}

TEST_F(PadesSigningTest, SignaturesVerifyAndAChangedByteFailsTheirCheck)
{
    UseTsa("tsa");
    const std::string stamped = Sign(Sign(EngineWritten(SimplePdf(1)), 0, nullptr, 1), 3);
    QelCrypt2Lib::VerifierCades verifier;
    verifier.SetVerifyOption(0);
    const QelPades2Lib::PadesVerifier padesVerifier(&verifier);
    {
        QelPades2Lib::SignedPades document;
        document.Load(QelPDFCoreLib::PDFBytes(stamped.begin(), stamped.end()));
        const auto& signatures = document.GetSignatures();
        ASSERT_EQ(signatures.size(), 2u);
        EXPECT_EQ(signatures[0]->GetProfileName(), L"PadesBES");
        EXPECT_EQ(signatures[1]->GetProfileName(), L"DocTimeStamp");
        QelCrypt2Lib::CryptTime time = 0;
        EXPECT_NO_THROW(signatures[1]->Verify(padesVerifier, time));
        EXPECT_GT(time, 0) << "the token's genTime";
        time = 0;
        EXPECT_NO_THROW(signatures[0]->Verify(padesVerifier, time)) << "it covers its own revision";
        EXPECT_GT(time, 0) << "the signature time stamp's genTime";
    }
    // The first signature alone covers its revision.
    const auto first = ByteRange(stamped, 0);
    const std::string signedOnce = stamped.substr(0, static_cast<size_t>(first[1].first + first[1].second));
    QelPades2Lib::SignedPades document;
    document.Load(QelPDFCoreLib::PDFBytes(signedOnce.begin(), signedOnce.end()));
    QelCrypt2Lib::CryptTime time = 0;
    ASSERT_EQ(document.GetSignatures().size(), 1u);
    EXPECT_NO_THROW(document.GetSignatures()[0]->Verify(padesVerifier, time));
    EXPECT_GT(time, 0) << "the signature time stamp's genTime";

    // One changed byte inside the signed ranges.
    std::string changed = signedOnce;
    const size_t at = changed.find("(Page 1)");
    ASSERT_NE(at, std::string::npos);
    changed[at + 1] = 'X';
    QelPades2Lib::SignedPades damaged;
    damaged.Load(QelPDFCoreLib::PDFBytes(changed.begin(), changed.end()));
    time = 0;
    try {
        damaged.GetSignatures()[0]->Verify(padesVerifier, time);
        ADD_FAILURE() << "a changed byte verified";
    } catch (const QelCrypt2Lib::CryptException& e) {
        EXPECT_EQ(e.GetErrorNumber(), 136) << "the hash value is not correct";
    }
}

// Streams whose Length is the next object, the last one's missing: each
// object is read or refused, and each path of the library that walks a
// document's objects ends (done, or failed with its code) in a time that
// does not grow with the square of the chain. Read quadratically, the 33 KB
// file took a minute and the 85 KB one over five.
TEST_F(PadesSigningTest, ChainedLengthFilesEndWithinTheirBound)
{
    UseTsa("tsa");
    for (const size_t size : {size_t(33) * 1024, size_t(85) * 1024}) {
        const std::string pdf = ChainedLengthPdf(size);
        ASSERT_GE(pdf.size(), size);
        SCOPED_TRACE(std::to_string(pdf.size()) + " bytes");
        WithinBound("reading every object", [&] {
            QelPDFCoreLib::PDFFile file;
            file.OpenBuffer(QelPDFCoreLib::PDFBytes(pdf.begin(), pdf.end()));
            int read = 0;
            int refused = 0;
            const uint32_t objects = static_cast<uint32_t>(Count(pdf, " 0 obj\n"));
            for (uint32_t number = 1; number <= objects; ++number) {
                try {
                    file.GetDoc()->GetObject(number, -1, true);
                    ++read;
                } catch (const QelPDFCoreLib::PDFException&) {
                    ++refused;
                }
            }
            EXPECT_EQ(read, 5) << "the catalog, the pages, the font, the page and its content";
            EXPECT_EQ(refused, static_cast<int>(objects) - 5);
        });
        std::string signedPdf;
        WithinBound("PAdES signing", [&] {
            int32_t status = -1;
            signedPdf = Sign(pdf, 0, &status, 1);
            EXPECT_EQ(status == 0, !signedPdf.empty()) << std::hex << status;
        });
        WithinBound("document time stamp", [&] {
            int32_t status = -1;
            const std::string stamped = Sign(pdf, 3, &status);
            EXPECT_EQ(status == 0, !stamped.empty()) << std::hex << status;
        });
        WithinBound("verification", [&] {
            const std::string& checked = signedPdf.empty() ? pdf : signedPdf;
            const std::string text = Base64(checked);
            PadesHandle* handle = nullptr;
            const int32_t opened = OvkOpenPades(text.c_str(), &handle);
            if (opened == 0) {
                int32_t count = -1;
                EXPECT_EQ(OvkGetPadesCountSignatures(handle, &count), 0);
                EXPECT_EQ(count, signedPdf.empty() ? 0 : 1);
                OvkClosePades(handle);
            }
            QelCrypt2Lib::VerifierCades verifier;
            verifier.SetVerifyOption(0);
            const QelPades2Lib::PadesVerifier padesVerifier(&verifier);
            QelPades2Lib::SignedPades document;
            try {
                document.Load(QelPDFCoreLib::PDFBytes(checked.begin(), checked.end()));
                for (const auto& signature : document.GetSignatures()) {
                    QelCrypt2Lib::CryptTime time = 0;
                    signature->Verify(padesVerifier, time);
                }
            } catch (const qelstd::QelException& e) {
                EXPECT_NE(e.GetErrorNumber(), 0) << "a failure with its code";
            }
        });
        WithinBound("validation data", [&] {
            const std::string& checked = signedPdf.empty() ? pdf : signedPdf;
            QelPades2Lib::SignedPades document;
            try {
                document.Load(QelPDFCoreLib::PDFBytes(checked.begin(), checked.end()));
                document.LoadAllValidationData();
            } catch (const qelstd::QelException& e) {
                EXPECT_NE(e.GetErrorNumber(), 0) << "a failure with its code";
            }
        });
    }
}

// Object streams whose N (or First) is an integer packed in the next one,
// every link valid, with and without every packed integer listed in the
// DSS Certs: each object is read once, so every path ends in a time that
// grows with the file alone, as qpdf's reading does. Each object walked the
// chain to the nesting bound, failed and was not kept, and the DSS tried
// every item: 234 KB took 7 s to open.
TEST_F(PadesSigningTest, ChainedObjectStreamFilesEndWithinTheirBound)
{
    for (const int links : {2000 / kSanitizerShrink, 5000 / kSanitizerShrink, 20000 / kSanitizerShrink}) {
        for (const bool first : {false, true}) {
            for (const bool inDss : {false, true}) {
                const std::string pdf = ChainedObjectStreamPdf(links, first, inDss);
                SCOPED_TRACE(std::to_string(links) + (first ? " links through First" : " links through N")
                             + (inDss ? ", listed in the DSS" : ""));
                // qpdf follows the chain on its stack: past 5,000 links it
                // needs more than the usual 8 MB, and is given the hard limit.
                WithinBound("qpdf", [&] {
                    TestSupport::WriteText(*s_dir / "chained.pdf", pdf);
                    const ToolResult qpdf = RunTool(
                        *s_dir, {"sh", "-c", "ulimit -s \"$(ulimit -H -s)\" && exec qpdf --check \"$0\"", *s_dir / "chained.pdf"});
                    EXPECT_EQ(qpdf.status, 0) << qpdf.output;
                });
                WithinBound("reading every object", [&] {
                    QelPDFCoreLib::PDFFile file;
                    file.OpenBuffer(QelPDFCoreLib::PDFBytes(pdf.begin(), pdf.end()));
                    QelPDFCoreLib::PDFDoc& doc = *file.GetDoc();
                    const uint32_t last = doc.GetXRefTable()->GetLastObjNum(-1);
                    ASSERT_EQ(last, static_cast<uint32_t>(6 + 2 * links));
                    int integers = 0;
                    int refused = 0;
                    for (uint32_t number = 1; number <= last; ++number) {
                        try {
                            auto* integer = dynamic_cast<QelPDFCoreLib::PDFInteger*>(doc.GetObject(number, -1, true));
                            integers += integer != nullptr && integer->GetValue() == (first ? 16 : 1) ? 1 : 0;
                        } catch (const QelPDFCoreLib::PDFException&) {
                            ++refused;
                        }
                    }
                    EXPECT_EQ(refused, 0);
                    EXPECT_EQ(integers, links) << "every packed integer";
                });
                // Opened through the C interface, with its signatures counted.
                const auto opened = [](const std::string& file, int32_t signatures) {
                    const std::string text = Base64(file);
                    PadesHandle* handle = nullptr;
                    ASSERT_EQ(OvkOpenPades(text.c_str(), &handle), 0);
                    int32_t count = -1;
                    EXPECT_EQ(OvkGetPadesCountSignatures(handle, &count), 0);
                    EXPECT_EQ(count, signatures);
                    OvkClosePades(handle);
                };
                WithinBound("OvkOpenPades", [&] { opened(pdf, 0); });
                std::string signedPdf;
                WithinBound("PAdES signing", [&] { signedPdf = Sign(pdf, 0); });
                ASSERT_FALSE(signedPdf.empty());
                WithinBound("OvkOpenPades of the signed file", [&] { opened(signedPdf, 1); });
                WithinBound("verification", [&] {
                    QelCrypt2Lib::VerifierCades verifier;
                    verifier.SetVerifyOption(0);
                    const QelPades2Lib::PadesVerifier padesVerifier(&verifier);
                    QelPades2Lib::SignedPades document;
                    document.Load(QelPDFCoreLib::PDFBytes(signedPdf.begin(), signedPdf.end()));
                    document.LoadAllValidationData();
                    ASSERT_EQ(document.GetSignatures().size(), 1u);
                    QelCrypt2Lib::CryptTime time = 0;
                    EXPECT_NO_THROW(document.GetSignatures()[0]->Verify(padesVerifier, time));
                });
            }
        }
    }
}

} // namespace
