// The integer object (signed 32-bit).
#pragma once

#include "pdfcore/PDFObj.h"

namespace QelPDFCoreLib {

// Wraps one signed 32-bit value as a PDF object, made from a number or a token and written through
// Encode.
class PDFInteger : public PDFObj {
public:
    explicit PDFInteger(int32_t value);
    explicit PDFInteger(const PDFToken* token = nullptr);
    using PDFObj::Encode;

    void FillInstanceViaToken(const PDFToken* token) override;
    std::wstring DebugText(int indent, bool continuation) const override;
    PDFInteger* Clone() const override;
    bool IsEqual(const PDFObj* other) const override;
    // The using-declaration above keeps the base's two-argument Encode callable here; this
    // override alone would hide it.
    PDFBytes Encode(uint32_t& offset) override;

    int32_t GetValue() const { return m_nValue; }
    void SetValue(int32_t value);

private:
    int32_t m_nValue = 0;
};

} // namespace QelPDFCoreLib
