// The PDF file of a signed document and what is done with it: loading,
// the signature list by SubFilter, the validation data of the document
// security store, a new signature, a signature time stamp added in place
// to the last PAdES-BES signature, and the bytes of the document.
#pragma once

#include "pades/SignedPdf.h"

#include <pdfcore/PDFFile.h>

namespace QelTsp2Lib {
class TspClient;
}

namespace QelPades2Lib {

class SignerPades;

class SignedPadesBase : public SignedPdf {
public:
    SignedPadesBase();
    ~SignedPadesBase() override;

    void Load(const std::vector<unsigned char>& bytes) override;
    void Load(const std::wstring& path) override;
    void LoadSignatures() override;
    void LoadValidationDataAddedAfterLastSignature() override;
    void LoadAllValidationData() override;

    virtual Signature* CreateSignaturePadesBES(QelPDFCoreLib::PDFSignatureInfo* info) = 0;
    virtual Signature* CreateSignatureDocTimeStamp(QelPDFCoreLib::PDFSignatureInfo* info) = 0;
    virtual Signature* CreateSignaturePadesBasic(QelPDFCoreLib::PDFSignatureInfo* info) = 0;
    virtual Signature* CreateSignatureUnsupported(QelPDFCoreLib::PDFSignatureInfo* info) = 0;

    // Adds a signature. A signing that fails leaves the document as it was
    // loaded: no prepared revision with an empty Contents is ever saved.
    void Sign(SignerPades& signer);
    // A signature time stamp for the last signature, written over its old
    // value inside the same Contents hole; the token is verified before it
    // is embedded.
    void AddTimeStamp(QelTsp2Lib::TspClient* tspClient);
    // The current document bytes (a changed document is saved first), valid
    // until the document changes or is loaded again.
    const std::vector<unsigned char>& Save();

    QelPDFCoreLib::PDFFile* GetFile() const { return m_file.get(); }
    // The document, or 100 "_file == null" / "doc == null".
    QelPDFCoreLib::PDFDoc* RequireDoc() const;
    // The revision that holds the signature's dictionary.
    int32_t RevisionOf(Signature& signature);

private:
    // One signature object per signature info, by SubFilter.
    void AppendSignatures(std::vector<QelPDFCoreLib::PDFSignatureInfo>& infos);
    // 141 with the line at error level without a DSS.
    void RequireDSS(const wchar_t* line) const;

    std::unique_ptr<QelPDFCoreLib::PDFFile> m_file;
    Logger m_log{L"SignedPadesBase"};
};

} // namespace QelPades2Lib
