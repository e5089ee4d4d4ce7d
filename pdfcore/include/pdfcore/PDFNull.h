// The null object; also the document's answer for an object it does not know.
#pragma once

#include "pdfcore/PDFObj.h"

namespace QelPDFCoreLib {

class PDFNull : public PDFObj {
public:
    PDFNull(uint32_t byteOffset = 0, uint32_t byteSize = 0, const PDFToken* token = nullptr);
    using PDFObj::Encode;

    void FillInstanceViaToken(const PDFToken* token) override;
    std::wstring DebugText(int indent, bool continuation) const override;
    PDFNull* Clone() const override;
    bool IsEqual(const PDFObj* other) const override;
    PDFBytes Encode(uint32_t& offset) override;
};

} // namespace QelPDFCoreLib
