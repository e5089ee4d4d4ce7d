// A signature from preparation to a value in its Contents hole: the signed
// ranges cut with dd, signed with openssl cms, written back by the engine and
// checked by pdfsig.
#include "HandPDF.h"
#include "OutsideSigner.h"
#include "PDFTestFile.h"

#include <logcapture/LogCapture.h>

#include "pdfcore/Logger.h"
#include "pdfcore/PDFArray.h"
#include "pdfcore/PDFByteRange.h"
#include "pdfcore/PDFCoreLibrary.h"
#include "pdfcore/PDFDictionary.h"
#include "pdfcore/PDFDoc.h"
#include "pdfcore/PDFException.h"
#include "pdfcore/PDFFile.h"
#include "pdfcore/PDFName.h"
#include "pdfcore/PDFSigAppInvisible.h"
#include "pdfcore/PDFSignatureDictionary.h"
#include "pdfcore/PDFSignerDocTS.h"
#include "pdfcore/PDFSignerSig.h"
#include "pdfcore/PDFString.h"

#include <gtest/gtest.h>

#include <memory>

using namespace QelPDFCoreLib;
using namespace QelPDFCoreLib::test;
using QelTesting::LogCapture;

namespace {

std::string Text(const PDFBytes& bytes)
{
    return std::string(bytes.begin(), bytes.end());
}

std::unique_ptr<PDFFile> Open(const std::string& bytes)
{
    PDFCoreInitialize();
    auto file = std::make_unique<PDFFile>();
    file->SetRepair(true);
    file->OpenBuffer(PDFBytes(bytes.begin(), bytes.end()));
    return file;
}

PDFSignatureInfo Prepare(PDFFile& file, PDFSigner& signer)
{
    LogCapture capture(PdfLogDomain());
    try {
        return file.GetDoc()->PrepareSignature(signer);
    } catch (...) {
        for (const auto& line : LogCapture::Lines())
            if (line.level != L"DEBUG" || line.logger == L"QelPDFCore.PDFSigner")
                ADD_FAILURE() << std::string(line.text.begin(), line.text.end());
        throw;
    }
}

class PDFSign : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_EQ(m_signer.Creation().status, 0) << m_signer.Creation().output; }

    // The bytes the ByteRange names, cut from the file with dd.
    std::string CutRanges(const std::string& path, const PDFByteRange& ranges)
    {
        std::string data;
        int part = 0;
        for (const auto& [offset, length] : ranges.GetRanges()) {
            const std::string out = m_dir.File("part" + std::to_string(part++));
            ToolRun dd = RunTool({"dd", "if=" + path, "of=" + out, "bs=1", "skip=" + std::to_string(offset),
                                  "count=" + std::to_string(length), "status=none"});
            EXPECT_EQ(dd.status, 0) << dd.output;
            data += ReadBytes(out);
        }
        return data;
    }

    ScratchDir m_dir;
    OutsideSigner m_signer{m_dir};
};

TEST_F(PDFSign, PreparedSignatureSignedOutsideIsValidForPdfsig)
{
    for (bool xrefStream : {false, true}) {
        SCOPED_TRACE(xrefStream ? "cross-reference stream" : "table");
        auto file = Open(OnePagePDF("BT /F1 24 Tf 72 720 Td (Signed) Tj ET\n", xrefStream));
        const size_t loaded = file->GetBytes().size();
        PDFSignerSig signer(cptPadesBasicDetached);
        signer.SetAppearance(PDFSigAppInvisible());
        signer.SetContentsByteSize(8191);
        PDFSignatureInfo info = Prepare(*file, signer);
        EXPECT_EQ(info.GetFieldName(), L"PAdES-Basic_1");
        EXPECT_EQ(static_cast<size_t>(info.GetSignedEnd()), file->GetBytes().size());

        const std::string prepared = m_dir.File("prepared.pdf");
        WriteBytes(prepared, Text(file->GetBytes()));
        EXPECT_EQ(Text(file->GetBytes()).substr(0, loaded), ReadBytes(prepared).substr(0, loaded));
        PDFByteRange ranges = info.GetSignatureDictionary()->GetByteRangeValue();
        ASSERT_EQ(ranges.GetRanges().size(), 2u);
        EXPECT_EQ(ranges.GetRanges()[0].first, 0);
        const int32_t hole = ranges.GetRanges()[1].first - ranges.GetRanges()[0].second;
        EXPECT_EQ(hole, 2 * 8192 + 2) << "the gap is the Contents string with its brackets";
        EXPECT_EQ(static_cast<size_t>(ranges.GetRanges()[1].first + ranges.GetRanges()[1].second),
                  file->GetBytes().size());
        const std::string data = CutRanges(prepared, ranges);
        EXPECT_EQ(Text(info.GetSignedData()), data);

        const std::string der = m_signer.Sign(data);
        ASSERT_FALSE(der.empty());
        ASSERT_LT(der.size(), 8192u);
        info.SetSignatureContents(PDFBytes(der.begin(), der.end()));
        const std::string signedPath = m_dir.File("signed.pdf");
        WriteBytes(signedPath, Text(file->WriteBuffer()));
        ToolRun check = RunTool({"pdfsig", signedPath});
        EXPECT_NE(check.output.find("Signature is Valid"), std::string::npos) << check.output;
        EXPECT_NE(check.output.find("Total document signed"), std::string::npos) << check.output;
        ToolRun qpdf = RunTool({"qpdf", "--check", signedPath});
        EXPECT_EQ(qpdf.status, 0) << qpdf.output;

        auto reopened = Open(ReadBytes(signedPath));
        const auto& signatures = reopened->GetDoc()->GetSignatures();
        ASSERT_EQ(signatures.size(), 1u);
        PDFSignatureInfo again = signatures[0];
        EXPECT_TRUE(again.CoversWholeDocument(false));
        EXPECT_TRUE(again.CoversWholeRevision());
    }
}

TEST_F(PDFSign, TheHoleTakesOneByteLessThanItsSize)
{
    auto file = Open(OnePagePDF("0 0 m 5 5 l S\n", false));
    PDFSignerSig signer(cptPadesBasicDetached);
    signer.SetAppearance(PDFSigAppInvisible());
    const int32_t n = 4096;
    signer.SetContentsByteSize(n - 1);
    PDFSignatureInfo info = Prepare(*file, signer);
    const PDFBytes before = file->GetBytes();
    {
        LogCapture capture(PdfLogDomain());
        try {
            info.SetSignatureContents(PDFBytes(n, 0x30));
            ADD_FAILURE() << "a value of the hole's size was written";
        } catch (const PDFCoreException& e) {
            EXPECT_EQ(e.GetErrorNumber(), 11);
        }
        bool logged = false;
        for (const auto& line : capture.LinesOf(L"QelPDFCore.PDFSignatureInfo"))
            logged = logged
                || line.text
                    == L"Error 11 | Additional information: Given: " + std::to_wstring(n) + L", Allocated: "
                        + std::to_wstring(n - 1);
        EXPECT_TRUE(logged);
    }
    EXPECT_EQ(file->GetBytes(), before) << "nothing written";
    info.SetSignatureContents(PDFBytes(n - 1, 0x30));
    const std::string after = Text(file->GetBytes());
    std::string hex;
    for (int32_t i = 0; i < n - 1; ++i)
        hex += "30";
    const size_t at = after.find("<" + hex);
    ASSERT_NE(at, std::string::npos);
    EXPECT_EQ(after.substr(at + 1 + hex.size(), 3), "00>") << "one zero byte closes the hole";
    EXPECT_EQ(after.size(), before.size());
}

TEST_F(PDFSign, FieldNamesCountOnFromTheHighest)
{
    auto file = Open(OnePagePDF("0 0 m\n", false));
    for (const wchar_t* expected : {L"PAdES-BES_1", L"PAdES-BES_2"}) {
        PDFSignerSig signer(cptPadesBes);
        signer.SetAppearance(PDFSigAppInvisible());
        signer.SetContentsByteSize(100);
        PDFSignatureInfo info = Prepare(*file, signer);
        EXPECT_EQ(info.GetFieldName(), expected);
        info.SetSignatureContents(PDFBytes(10, 1));
        auto next = Open(Text(file->WriteBuffer()));
        file = std::move(next);
    }
    EXPECT_EQ(file->GetDoc()->GetSignatures().size(), 2u);
}

TEST_F(PDFSign, DocumentTimeStampRaisesTheVersionAndAddsTheExtension)
{
    auto file = Open(OnePagePDF("0 0 m\n", false));
    PDFSignerDocTS signer;
    signer.SetContentsByteSize(100);
    PDFSignatureInfo info = Prepare(*file, signer);
    EXPECT_EQ(info.GetFieldName(), L"DocTimeStamp_1");
    info.SetSignatureContents(PDFBytes(10, 1));
    auto reopened = Open(Text(file->WriteBuffer()));
    int32_t major = 0;
    int32_t minor = 0;
    reopened->GetDoc()->GetPDFVersion(major, minor);
    EXPECT_EQ(major * 10 + minor, 17);
    auto* extensions = dynamic_cast<PDFDictionary*>(reopened->GetDoc()->GetRoot(-1)->GetEntry(L"Extensions"));
    ASSERT_NE(extensions, nullptr);
    auto* esic = dynamic_cast<PDFDictionary*>(extensions->GetEntry(L"ESIC"));
    ASSERT_NE(esic, nullptr);
    EXPECT_NE(esic->GetEntry(L"ExtensionLevel"), nullptr);
}

TEST_F(PDFSign, SettingsAreCheckedBeforeTheDocumentChanges)
{
    auto file = Open(OnePagePDF("0 0 m\n", false));
    PDFSignerSig signer(cptPadesBes);
    try {
        Prepare(*file, signer);
        FAIL() << "prepared without an appearance";
    } catch (const PDFCoreException& e) {
        EXPECT_EQ(e.GetErrorNumber(), 3);
    }
    EXPECT_FALSE(file->GetDoc()->IsSomethingDirty());
}

// A file with one sound signature field beside damaged ones: the damaged
// ones are left out of the list, the sound one stays, and a new signature
// is the last one, so that its value can be written.
TEST(PDFSignFields, DamagedFieldsAreLeftOutAndSigningGoesOn)
{
    const std::string good = "<< /FT /Sig /T (Good) /V 6 0 R >>";
    const std::string sig = "<< /Type /Sig /Filter /Adobe.PPKLite /ByteRange [0 10 20 30] /Contents <00> >>";
    struct Case {
        const char* name;
        std::vector<std::string> objects; // 5 onwards; 5 is the field list
        std::vector<std::wstring> listed;
    } cases[] = {
        {"a name with a lone surrogate", {"[7 0 R 8 0 R]", sig, good, "<< /FT /Sig /T <FEFFD800> /V 6 0 R >>"},
         {L"Good"}},
        {"a kid's name with a lone surrogate",
         {"[7 0 R 8 0 R]", sig, good, "<< /T (Top) /Kids [9 0 R 10 0 R] >>",
          "<< /FT /Sig /T <FEFF0041DC00> /V 6 0 R >>", "<< /FT /Sig /T (Down) /V 6 0 R >>"},
         {L"Good", L"Top.Down"}},
        {"a ByteRange past the end of the file",
         {"[7 0 R 8 0 R]", sig, good, "<< /FT /Sig /T (Planted) /V 9 0 R >>",
          "<< /Type /Sig /Filter /Adobe.PPKLite /ByteRange [0 10 20 2147483000] /Contents <00> >>"},
         {L"Good"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        HandPDF pdf;
        pdf.Object(1, "<< /Type /Catalog /Pages 2 0 R /AcroForm << /Fields 5 0 R >> >>");
        pdf.Object(2, "<< /Type /Pages /Kids [3 0 R] /Count 1 >>");
        pdf.Object(3, "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Contents 4 0 R >>");
        pdf.Object(4, "<< /Length 5 >>\nstream\n0 0 m\nendstream");
        uint32_t number = 5;
        for (const std::string& body : c.objects)
            pdf.Object(number++, body);
        pdf.FinishClassic("/Size " + std::to_string(number) + " /Root 1 0 R");

        const auto names = [](PDFFile& file) {
            std::vector<std::wstring> listed;
            for (const PDFSignatureInfo& info : file.GetDoc()->GetSignatures())
                listed.push_back(info.GetFieldName());
            return listed;
        };
        auto file = Open(pdf.Bytes());
        std::vector<std::wstring> before;
        EXPECT_NO_THROW(before = names(*file));
        EXPECT_EQ(before, c.listed);

        std::vector<std::wstring> after;
        EXPECT_NO_THROW({
            PDFSignerSig signer(cptPadesBes);
            signer.SetAppearance(PDFSigAppInvisible());
            signer.SetContentsByteSize(100);
            PDFSignatureInfo info = Prepare(*file, signer);
            EXPECT_EQ(info.GetFieldName(), L"PAdES-BES_1");
            info.SetSignatureContents(PDFBytes(10, 1)); // only the last signature takes a value
            after = names(*Open(Text(file->WriteBuffer())));
        });
        std::vector<std::wstring> expected = c.listed;
        expected.push_back(L"PAdES-BES_1");
        EXPECT_EQ(after, expected);
    }
}

} // namespace
