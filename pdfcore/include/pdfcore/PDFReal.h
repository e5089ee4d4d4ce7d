// The real-number object. A real read from a file keeps the number of
// decimals it had there; a real set by the program (decimals -1) is written
// with 20 significant digits.
#pragma once

#include "pdfcore/PDFObj.h"

namespace QelPDFCoreLib {

class PDFReal : public PDFObj {
public:
    PDFReal();
    PDFReal(uint32_t byteOffset, uint32_t byteSize, const PDFToken* token = nullptr);
    explicit PDFReal(double value);
    ~PDFReal() override;
    using PDFObj::Encode;

    void FillInstanceViaToken(const PDFToken* token) override;
    std::wstring DebugText(int indent, bool continuation) const override;
    PDFReal* Clone() const override;
    bool IsEqual(const PDFObj* other) const override;
    PDFBytes Encode(uint32_t& offset) override;

    double GetValue() const { return m_dValue; }
    void SetValue(double value);
    int32_t GetDecimals() const { return m_nDecimals; }

    // The text Encode writes for a value and a decimal count.
    static std::string Format(double value, int32_t decimals);

private:
    double m_dValue = 0.0;
    int32_t m_nDecimals = -1;
};

} // namespace QelPDFCoreLib
