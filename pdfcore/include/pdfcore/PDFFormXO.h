// A form XObject (Subtype /Form): a content stream with its bounding box,
// matrix, form type and resources.
#pragma once

#include "pdfcore/PDFXObject.h"

namespace QelPDFCoreLib {

class PDFFormXO : public PDFXObject {
public:
    // Type /XObject, Subtype /Form and BBox [0 0 0 0].
    explicit PDFFormXO(const PDFToken* token = nullptr);
    PDFFormXO(const PDFFormXO& other);
    ~PDFFormXO() override;

    PDFFormXO* Clone() const override;
    bool IsValidEntry(const std::wstring& key, const PDFObj* value) const override;
    bool IsValidDict(const PDFDictEntries& entries) const override;
    bool IsMandatoryEntry(const std::wstring& key) const override;
    void InitEntries() override;

    void SetBBox(double llx, double lly, double urx, double ury);
    void SetBBox(PDFArray* box);
    void SetMatrix(double a, double b, double c, double d, double e, double f);
    void SetMatrix(PDFArray* matrix);
    void SetFormType(int32_t type);
    void SetFormType(PDFObj* type);
    void SetResources(PDFDictionary* resources);
    // Null when absent.
    PDFDictionary* GetResources();

private:
    // Stores a value built here; a refusal frees it and names the entry.
    void SetBuilt(const wchar_t* key, PDFObj* value, const wchar_t* method);
};

} // namespace QelPDFCoreLib
