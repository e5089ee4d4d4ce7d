// An indirect reference ("n g R") and CreateDirect, which makes the
// reference a container stores to point to an indirect object.
#pragma once

#include "pdfcore/PDFObj.h"
#include "pdfcore/PDFObjectId.h"

namespace QelPDFCoreLib {

class PDFReferenceObj : public PDFObj {
public:
    PDFReferenceObj(uint32_t number, uint32_t generation);
    explicit PDFReferenceObj(const PDFToken* token = nullptr);
    using PDFObj::Encode;

    void FillInstanceViaToken(const PDFToken* token) override;
    std::wstring DebugText(int indent, bool continuation) const override;
    PDFReferenceObj* Clone() const override;
    bool IsEqual(const PDFObj* other) const override;
    PDFBytes Encode(uint32_t& offset) override;

    PDFObjectId GetValue() const { return m_id; }
    void SetValue(const PDFObjectId& id);

private:
    PDFObjectId m_id;
};

// A new reference to an indirect object, owned by the caller.
PDFReferenceObj* CreateDirect(const PDFObj* obj);

} // namespace QelPDFCoreLib
