// The boolean object (true, false).
#pragma once

#include "pdfcore/PDFObj.h"

namespace QelPDFCoreLib {

// Keeps one private flag that starts as false and is readable through a getter, with no public
// setter beside it.
class PDFBoolean : public PDFObj {
public:
    // The first argument is an offset, not the value: PDFBoolean(true) converts true to byteOffset
    // 1 and leaves token null.
    PDFBoolean(uint32_t byteOffset = 0, uint32_t byteSize = 0, const PDFToken* token = nullptr);
    using PDFObj::Encode;

    void FillInstanceViaToken(const PDFToken* token) override;
    std::wstring DebugText(int indent, bool continuation) const override;
    PDFBoolean* Clone() const override;
    bool IsEqual(const PDFObj* other) const override;
    PDFBytes Encode(uint32_t& offset) override;

    bool GetValue() const { return m_bValue; }

private:
    bool m_bValue = false;
};

} // namespace QelPDFCoreLib
