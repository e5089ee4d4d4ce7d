// The end-of-file comment "%%EOF" that closes every revision.
#pragma once

#include "pdfcore/PDFObj.h"

namespace QelPDFCoreLib {

class PDFEOFFooter : public PDFObj {
public:
    explicit PDFEOFFooter(const PDFToken* token = nullptr);
    using PDFObj::Encode;

    void FillInstanceViaToken(const PDFToken* token) override;
    std::wstring DebugText(int indent, bool continuation) const override;
    PDFEOFFooter* Clone() const override;
    PDFBytes Encode(uint32_t& offset) override;
};

} // namespace QelPDFCoreLib
