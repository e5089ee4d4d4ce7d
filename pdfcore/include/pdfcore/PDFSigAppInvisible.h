// The appearance of a signature without a visible box: a zero rectangle on
// the first page and an empty form.
#pragma once

#include "pdfcore/PDFSignatureAppearance.h"

#include <memory>

namespace QelPDFCoreLib {

class LogChannel;

class PDFSigAppInvisible : public PDFSignatureAppearance {
public:
    PDFSigAppInvisible();
    ~PDFSigAppInvisible() override;
    PDFFormXO* PrepareAppearanceObj(PDFDoc* doc) override;
    PDFSigAppInvisible* Clone() const override;
    PDFArray* CreateSignatureRectangle(PDFDoc* doc) override;
    int32_t GetPageNumber() override { return 1; }

private:
    std::unique_ptr<LogChannel> m_pLog;
};

} // namespace QelPDFCoreLib
