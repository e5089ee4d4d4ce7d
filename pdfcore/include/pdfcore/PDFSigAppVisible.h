// The appearance of a visible signature: a box on a chosen page, placed by
// its lower-left corner from the page's lower-left corner as displayed,
// with an optional background image, signature image and text in a
// TrueType font. Its appearance is four layered forms: the outer one turned
// with the page, FRM, the blank n0 and the content layer n2.
#pragma once

#include "pdfcore/PDFImage.h"
#include "pdfcore/PDFSignatureAppearance.h"
#include "pdfcore/PDFSize.h"

#include <memory>
#include <string>

namespace QelPDFCoreLib {

class LogChannel;
class PDFImageXO;
class PDFPage;

class PDFSigAppVisible : public PDFSignatureAppearance {
public:
    PDFSigAppVisible();
    PDFSigAppVisible(const PDFSigAppVisible& other);
    ~PDFSigAppVisible() override;

    // The outer form of the appearance, with FRM, n0 and n2 and the images,
    // font and text of n2 registered with the document. PDFCoreException 14
    // for an all-zero box or a description without a font file, 68 when the
    // font does not load, 69 without the page.
    PDFFormXO* PrepareAppearanceObj(PDFDoc* doc) override;
    PDFSigAppVisible* Clone() const override;
    // The box turned with the page into an array of four reals.
    PDFArray* CreateSignatureRectangle(PDFDoc* doc) override;
    int32_t GetPageNumber() override { return m_nPage; }
    // PDFCoreException 3 for a missing size, a page outside the document or
    // a box off the page; negative offsets count from the right and top.
    void CheckPosition(PDFDoc* doc) override;

    void SetPage(int32_t page);
    void SetLeft(const PDFSize& size) { m_pLeft.reset(size.Clone()); }
    void SetBottom(const PDFSize& size) { m_pBottom.reset(size.Clone()); }
    void SetWidth(const PDFSize& size) { m_pWidth.reset(size.Clone()); }
    void SetHeight(const PDFSize& size) { m_pHeight.reset(size.Clone()); }
    void SetDescription(const std::wstring& text);
    void SetImage(const PDFImage& image) { m_image = image; }
    void SetBackgroundImage(const PDFImage& image) { m_backgroundImage = image; }
    // PDFCoreException 5 when the file does not open for reading.
    void SetFontFile(const std::wstring& path);

    PDFSize* GetLeft() const { return m_pLeft.get(); }
    PDFSize* GetBottom() const { return m_pBottom.get(); }
    PDFSize* GetWidth() const { return m_pWidth.get(); }
    PDFSize* GetHeight() const { return m_pHeight.get(); }
    const std::wstring& GetDescription() const { return m_wszDescription; }
    const std::wstring& GetFontFile() const { return m_wszFontFile; }
    const PDFImage& GetImage() const { return m_image; }
    const PDFImage& GetBackgroundImage() const { return m_backgroundImage; }

private:
    // The page's Rotate as 0, 90, 180 or 270; PDFException 3 for any other
    // angle, naming the method.
    int32_t QuarterTurn(PDFPage* page, const wchar_t* method) const;
    // n2: the background over the whole box, the image and the description
    // beside it, in a box of width x height.
    PDFFormXO* BuildContentLayer(PDFDoc* doc, PDFPage* page, double width, double height);
    // A new registered image of the picture, FlateDecode-compressed.
    static PDFImageXO* NewImage(PDFDoc* doc, const PDFImage& picture);

    std::unique_ptr<LogChannel> m_pLog;
    std::wstring m_wszDescription;
    int32_t m_nPage = 1;
    PDFImage m_backgroundImage;
    PDFImage m_image;
    std::unique_ptr<PDFSize> m_pLeft;
    std::unique_ptr<PDFSize> m_pBottom;
    std::unique_ptr<PDFSize> m_pWidth;
    std::unique_ptr<PDFSize> m_pHeight;
    std::wstring m_wszFontFile;
};

} // namespace QelPDFCoreLib
