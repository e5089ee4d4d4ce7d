// A page of the page tree: its boxes and rotation, inherited from the nodes
// above it where it has none, and its size in user units or millimetres,
// optionally as displayed after rotation. Walks up the Parent links are
// bounded by the engine's nesting depth and stop at a cycle.
#pragma once

#include "pdfcore/LogChannel.h"
#include "pdfcore/PDFDictionary.h"

#include <functional>
#include <memory>

namespace QelPDFCoreLib {

class PDFArray;
class PDFPageTreeNode;

class PDFPage : public PDFDictionary {
public:
    explicit PDFPage(const PDFToken* token = nullptr);
    explicit PDFPage(const PDFDictionary& other);
    ~PDFPage() override;

    PDFPage* Clone() const override;
    bool IsValidEntry(const std::wstring& key, const PDFObj* value) const override;
    bool IsValidDict(const PDFDictEntries& entries) const override;
    bool IsMandatoryEntry(const std::wstring& key) const override;

    // Null at the top of the tree.
    PDFPageTreeNode* GetParent();
    // The nearest MediaBox up the tree, or null.
    PDFArray* GetMediaBox();
    // The nearest CropBox up the tree; without one, the media box when asked.
    PDFArray* GetCropBox(bool mediaBoxFallback);
    // The nearest Rotate up the tree as written; 0 without one.
    int32_t GetRotate();
    // The crop box's extent (PDFCoreException 67 without a box, 2 when the
    // box is not a rectangle), in millimetres through the page's UserUnit.
    double GetCropBoxWidth(bool millimetres);
    double GetCropBoxHeight(bool millimetres);
    // As the crop box, or swapped when rotation is considered and the page
    // is turned by 90 or 270 degrees (-90 is 270).
    double GetWidth(bool millimetres, bool considerRotation);
    // The page's UserUnit (a real or an integer); 1 without one.
    double GetUserUnit();
    // A length in the page's user units as millimetres (UserUnit applied).
    double ToMillimetres(double value);
    double GetHeight(bool millimetres, bool considerRotation);

private:
    // The first page or node from this one up whose entry the test accepts;
    // PDFException 2 when the Parent links come back to a node already seen.
    PDFPage* FindUp(const std::function<bool(PDFPage&)>& test);
    PDFArray* CropBoxExtent(double& width, double& height);
    bool IsTurned();

    std::unique_ptr<LogChannel> m_pLog;
};

} // namespace QelPDFCoreLib
