// The name object, held without its slash; written with the "#" escapes of
// PDF name syntax (also the rule for every dictionary key).
#pragma once

#include "pdfcore/PDFObj.h"

#include <string>

namespace QelPDFCoreLib {

class PDFName : public PDFObj {
public:
    explicit PDFName(const std::wstring& value);
    explicit PDFName(const PDFToken* token = nullptr);
    using PDFObj::Encode;

    void FillInstanceViaToken(const PDFToken* token) override;
    std::wstring DebugText(int indent, bool continuation) const override;
    PDFName* Clone() const override;
    bool IsEqual(const PDFObj* other) const override;
    PDFBytes Encode(uint32_t& offset) override;

    std::wstring GetValue() const { return m_wszValue; }
    void SetValue(const std::wstring& value);

private:
    std::wstring m_wszValue;
};

} // namespace QelPDFCoreLib
