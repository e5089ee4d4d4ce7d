// The PAdES signers' reserved sizes and the checks they make before the
// document is touched.
#include "PadesTestFiles.h"

#include <pades/PadesException.h>
#include <pades/SignerDocTimeStamp.h>
#include <pades/SignerPadesBES.h>
#include <pades/SignerPadesBasic.h>

#include <crypt2/SignerCms.h>
#include <pdfcore/PDFCoreLibrary.h>
#include <pdfcore/PDFDoc.h>
#include <pdfcore/PDFFile.h>
#include <pdfcore/PDFSigAppInvisible.h>
#include <pdfcore/PDFSignerSig.h>

#include <gtest/gtest.h>

#include <functional>

namespace {

using QelPades2Lib::PadesException;

TEST(SignerPades, ReservedSizesAreTheEstimateTimesOnePointOne)
{
    const QelPades2Lib::SignerDocTimeStamp signer;
    const struct {
        uint32_t estimate;
        // The estimate of 1 shows that the fraction is dropped: 1.1 becomes 1.
        int32_t total;
    } cases[] = {{4000, 4400}, {90000, 99000}, {1, 1}, {0, 0}};
    for (const auto& c : cases)
        EXPECT_EQ(signer.GetTotalEstimateSize(c.estimate), c.total) << c.estimate;
    uint32_t size = 0;
    // Works on its argument in place: zero stands for a failed estimate and is replaced, while any
    // other value, even one as small as 17, has to stay as it is.
    signer.CheckEstimateSize(size);
    EXPECT_EQ(size, 90000u) << "a failed estimate falls back to 90000";
    size = 17;
    signer.CheckEstimateSize(size);
    EXPECT_EQ(size, 17u);
}

TEST(SignerPades, ChecksComeBeforeTheDocumentIsTouched)
{
    QelPDFCoreLib::PDFCoreInitialize();
    const std::string pdf = PadesTest::SimplePdf(1);
    QelPDFCoreLib::PDFFile file;
    file.OpenBuffer(QelPDFCoreLib::PDFBytes(pdf.begin(), pdf.end()));
    QelPDFCoreLib::PDFDoc* doc = file.GetDoc();

    QelCrypt2Lib::SignerCades plain;
    QelCrypt2Lib::SignerCades signingTime;
    signingTime.SetAttributeProperties(1);
    // This profile suits the BES signer and is the wrong one for the Basic signer, so one object
    // serves both kinds of case.
    QelPDFCoreLib::PDFSignerSig bes(QelPDFCoreLib::cptPadesBes);
    bes.SetAppearance(QelPDFCoreLib::PDFSigAppInvisible());

    const auto besSigner = [&](QelCrypt2Lib::SignerCades* settings, QelPDFCoreLib::PDFSignerSig* pdfSigner) {
        // Captures by value, because the pointer parameters are gone by the time a case runs. The
        // settings they point to are locals of the test and outlive the cases.
        return [=](QelPDFCoreLib::PDFDoc* target) {
            QelPades2Lib::SignerPadesBES signer;
            signer.signerCades = settings;
            signer.pdfSigner = pdfSigner;
            signer.CreateSignature(target, nullptr);
        };
    };
    const auto basicSigner = [&](QelCrypt2Lib::SignerCms* settings, QelPDFCoreLib::PDFSignerSig* pdfSigner) {
        return [=](QelPDFCoreLib::PDFDoc* target) {
            QelPades2Lib::SignerPadesBasic signer;
            signer.signerCades = settings;
            signer.pdfSigner = pdfSigner;
            signer.CreateSignature(target, nullptr);
        };
    };
    struct Case {
        const char* name;
        std::function<void(QelPDFCoreLib::PDFDoc*)> sign;
        QelPDFCoreLib::PDFDoc* doc;
        int32_t code;
        std::wstring text;
    };
    // The order of the checks shows here too: the Basic case with a signing time also has the
    // wrong profile, yet 101 is expected, so the attribute is checked before the profile. The null
    // second argument matters to the time stamp case, whose expected error is about the missing
    // client.
    const Case cases[] = {
        {"BES without a document", besSigner(&plain, &bes), nullptr, 100, L"doc == null"},
        {"BES without settings", besSigner(nullptr, &bes), doc, 100, L"signerCades == null"},
        {"BES without a PDF signer", besSigner(&plain, nullptr), doc, 100, L"_pdfSigner == null"},
        {"BES with a signing-time attribute", besSigner(&signingTime, &bes), doc, 101,
         L"SignerCades has inhibited property (cptAttributeSigningTime)"},
        {"Basic with a signing-time attribute", basicSigner(&signingTime, &bes), doc, 101,
         L"SignerCades has inhibited property (cptAttributeSigningTime)"},
        {"Basic with the BES profile", basicSigner(&plain, &bes), doc, 100,
         L"PDF Signer has invalid signature profile. Supported profiles are cptPadesBasicDetached and "
         L"cptPadesBasicSha1 for PAdES-Basic."},
        {"document time stamp without a client",
         [](QelPDFCoreLib::PDFDoc* target) { QelPades2Lib::SignerDocTimeStamp().CreateSignature(target, nullptr); },
         doc, 100, L"tsp == null"},
    };
    // Taken once before the first attempt. The cases share this file, so a change made by one
    // would show in the later ones as well.
    const QelPDFCoreLib::PDFBytes before = file.GetBytes();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        try {
            c.sign(c.doc);
            // Records the failure without leaving the loop, so the checks on the document below
            // still run. An exception of another type is not caught here and ends the test.
            ADD_FAILURE() << "signed";
        } catch (const PadesException& e) {
            EXPECT_EQ(e.GetErrorNumber(), c.code);
            EXPECT_EQ(e.GetErrorMessage(), c.text);
        }
        EXPECT_EQ(file.GetBytes(), before) << "the document is untouched";
        // Looks at the document object as well, since a signature could be added there without the
        // file's bytes changing yet.
        EXPECT_TRUE(doc->GetSignatures().empty());
    }
}

} // namespace
