// "startxref" and the offset of a revision's cross-reference data.
#pragma once

#include "pdfcore/PDFObj.h"

namespace QelPDFCoreLib {

class PDFStartxref : public PDFObj {
public:
    explicit PDFStartxref(const PDFToken* token = nullptr);
    using PDFObj::Encode;

    void FillInstanceViaToken(const PDFToken* token) override;
    std::wstring DebugText(int indent, bool continuation) const override;
    PDFStartxref* Clone() const override;
    PDFBytes Encode(uint32_t& offset) override;

    int32_t GetValue() const { return m_nValue; }
    void SetValue(int32_t value);

private:
    // Signed 32 bits, so the largest offset it holds is 2147483647, while token offsets are
    // unsigned and reach 4294967295. It starts at 0, before a value is set.
    int32_t m_nValue = 0;
};

} // namespace QelPDFCoreLib
