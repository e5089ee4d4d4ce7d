// How a signature field looks: the widget's rectangle on its page and the
// form XObject of its normal appearance.
#pragma once

#include <cstdint>

namespace QelPDFCoreLib {

class PDFArray;
class PDFDoc;
class PDFFormXO;

class PDFSignatureAppearance {
public:
    virtual ~PDFSignatureAppearance() = default;
    // Creates the appearance form and what it uses in the document.
    virtual PDFFormXO* PrepareAppearanceObj(PDFDoc* doc) = 0;
    virtual PDFSignatureAppearance* Clone() const = 0;
    // A new array for the widget's Rect.
    virtual PDFArray* CreateSignatureRectangle(PDFDoc* doc) = 0;
    // 1-based.
    virtual int32_t GetPageNumber() = 0;
    // Checks the placement before the document is changed.
    virtual void CheckPosition(PDFDoc* doc) { (void)doc; }
};

} // namespace QelPDFCoreLib
