// An intermediate node of the page tree (Type /Pages): its Kids and the
// Count of leaf pages below it; boxes and rotation as a page has them.
#pragma once

#include "pdfcore/PDFPage.h"

namespace QelPDFCoreLib {

class PDFPageTreeNode : public PDFPage {
public:
    explicit PDFPageTreeNode(const PDFToken* token = nullptr);
    explicit PDFPageTreeNode(const PDFDictionary& other);
    ~PDFPageTreeNode() override;

    PDFPageTreeNode* Clone() const override;
    bool IsValidEntry(const std::wstring& key, const PDFObj* value) const override;
    bool IsValidDict(const PDFDictEntries& entries) const override;
    bool IsMandatoryEntry(const std::wstring& key) const override;

    // PDFException 2 "Entry Count doesn't exists" when Count is no integer.
    int32_t GetCount();
    // Null when absent.
    PDFArray* GetKids();

private:
    std::unique_ptr<LogChannel> m_pNodeLog;
};

} // namespace QelPDFCoreLib
