/*
 * Builds the visible look of a signature as nested form XObjects, and checks and computes its
 * rectangle on the page. PrepareAppearanceObj makes an outer form that draws FRM, which draws n0
 * and then n2; BuildContentLayer fills n2 with background, picture and text. Position and size are
 * four optional PDFSize values, turned into user units against the page m_nPage. CheckPosition
 * replaces negative offsets in those members, so it has to run before CreateSignatureRectangle and
 * PrepareAppearanceObj, which take the offsets as they find them.
 */
#include "pdfcore/PDFSigAppVisible.h"

#include "ProcSet.h"
#include "pdfcore/DescriptionPieces.h"
#include "pdfcore/ErrorReporting.h"
#include "pdfcore/LogChannel.h"
#include "pdfcore/Matrix.h"
#include "pdfcore/PDFDoc.h"
#include "pdfcore/PDFException.h"
#include "pdfcore/PDFFontType0.h"
#include "pdfcore/PDFFormXO.h"
#include "pdfcore/PDFImageXO.h"
#include "pdfcore/PDFName.h"
#include "pdfcore/PDFPage.h"
#include "pdfcore/PDFReferenceObj.h"
#include "pdfcore/PDFResolve.h"
#include "pdfcore/PDFSingleTypeArray.h"
#include "pdfcore/PDFTextElement.h"

#include <algorithm>
#include <fstream>

namespace QelPDFCoreLib {
namespace {

// An unset size stays null in the copy, so CheckPosition can still tell a missing value from a
// zero one.
std::unique_ptr<PDFSize> CloneOf(const std::unique_ptr<PDFSize>& size)
{
    return size ? std::unique_ptr<PDFSize>(size->Clone()) : nullptr;
}

// A new registered form of the content (one byte per character) with the
// bounding box [0 0 width height].
PDFFormXO* NewForm(PDFDoc* doc, const std::wstring& content, double width, double height)
{
    auto* form = new PDFFormXO();
    doc->AddNewObject(form);
    form->SetDecodedData(WideToByteString(content), doc);
    form->SetBBox(0, 0, width, height);
    return form;
}

// FormType 1 and the identity matrix.
void Untransformed(PDFFormXO& form)
{
    form.SetFormType(1);
    form.SetMatrix(1, 0, 0, 1, 0, 0);
}

// ProcSet, and an empty XObject dictionary when the form draws other forms.
PDFDictionary* NewResources(bool withXObjects)
{
    auto* resources = new PDFDictionary();
    if (withXObjects)
        resources->SetDictEntry(L"XObject", new PDFDictionary(), true);
    resources->SetDictEntry(L"ProcSet", NewProcSet(), true);
    return resources;
}

// The form draws the other one under the name.
void Link(PDFFormXO& form, const std::wstring& name, const PDFFormXO& target)
{
    // The form must already carry resources made with NewResources(true); without them there is no
    // XObject dictionary to put the name in.
    auto* xobjects = ResolvePDFObj<PDFDictionary>(form.GetResources()->GetEntry(L"XObject"), form.GetDoc());
    xobjects->SetDictEntry(name, CreateDirect(&target), true);
}

} // namespace

PDFSigAppVisible::PDFSigAppVisible() : m_pLog(std::make_unique<LogChannel>(L"QelPDFCore.PDFSigAppVisible")) {}

// The sizes are cloned, not shared, because CheckPosition rewrites offsets in place and must not
// change them in another instance. The log channel is created anew, not copied.
PDFSigAppVisible::PDFSigAppVisible(const PDFSigAppVisible& other)
    : m_pLog(std::make_unique<LogChannel>(L"QelPDFCore.PDFSigAppVisible")),
      m_wszDescription(other.m_wszDescription),
      m_nPage(other.m_nPage),
      m_backgroundImage(other.m_backgroundImage),
      m_image(other.m_image),
      m_pLeft(CloneOf(other.m_pLeft)),
      m_pBottom(CloneOf(other.m_pBottom)),
      m_pWidth(CloneOf(other.m_pWidth)),
      m_pHeight(CloneOf(other.m_pHeight)),
      m_wszFontFile(other.m_wszFontFile)
{
}

PDFSigAppVisible::~PDFSigAppVisible() = default;

PDFSigAppVisible* PDFSigAppVisible::Clone() const
{
    // The caller owns the copy. PDFSigner::SetAppearance relies on this to keep an appearance of
    // its own.
    return new PDFSigAppVisible(*this);
}

// Returns the outermost form, already registered with the document, so the caller can refer to it
// by object number. The settings are checked before the first form is registered, so a missing
// rectangle or font path adds no object.
PDFFormXO* PDFSigAppVisible::PrepareAppearanceObj(PDFDoc* doc)
{
    m_pLog->Info(L"Setting appearance");
    PDFPage* page = doc->GetPage(m_nPage, -1);
    // A missing size counts as 0 here, and only four zeros together are refused: a 200 by 50
    // rectangle at the page origin passes. Individual missing values are the business of
    // CheckPosition.
    auto units = [page](const std::unique_ptr<PDFSize>& size) { return size ? size->GetUserUnits(page) : 0.0; };
    if (units(m_pLeft) == 0 && units(m_pBottom) == 0 && units(m_pWidth) == 0 && units(m_pHeight) == 0)
        ThrowCoreError(*m_pLog, 14, L"Signature rectangle missing");
    if (!m_wszDescription.empty() && m_wszFontFile.empty())
        ThrowCoreError(*m_pLog, 14, L"Font file not set");
    if (page == nullptr)
        ThrowCoreError(*m_pLog, 69, L"Signature page not found");
    const double width = units(m_pWidth);
    const double height = units(m_pHeight);

    PDFFormXO* outer = NewForm(doc, L"q 1 0 0 1 0 0 cm /FRM Do Q", width, height);
    // The page's Rotate angle goes into the form's matrix, while the bounding box keeps width and
    // height as seen on the turned page. CreateSignatureRectangle uses the same angle, so form and
    // rectangle turn together.
    const Matrix turn = Matrix::Rotation(QuarterTurn(page, L"PrepareAppearanceObj"));
    // Adding 0 makes the -0 of a negated zero sine a plain 0 in the file.
    outer->SetMatrix(turn(0, 0) + 0.0, turn(0, 1) + 0.0, turn(1, 0) + 0.0, turn(1, 1) + 0.0, turn(2, 0) + 0.0,
                     turn(2, 1) + 0.0);
    outer->SetResources(NewResources(true));

    // n0 is drawn before n2, so n2 ends up on top. Both names must be linked below, or the Do
    // operators would refer to nothing.
    PDFFormXO* frm = NewForm(doc, L"q 1 0 0 1 0 0 cm /n0 Do Q\nq 1 0 0 1 0 0 cm /n2 Do Q", width, height);
    Untransformed(*frm);
    frm->SetResources(NewResources(true));
    Link(*outer, L"FRM", *frm);

    // The content is just a PDF comment, so this layer paints nothing and its 100 by 100 box need
    // not match the signature's size.
    PDFFormXO* n0 = NewForm(doc, L"% DSBlank\n", 100, 100);
    Untransformed(*n0);
    n0->SetResources(NewResources(false));

    PDFFormXO* n2 = BuildContentLayer(doc, page, width, height);
    // Unlike the other forms, n2 gets no resources up front; it has them only if an element
    // written into it added them. With no picture and no text there may be none to extend.
    if (PDFDictionary* resources = n2->GetResources())
        resources->SetDictEntry(L"ProcSet", NewProcSet(), true);
    Link(*frm, L"n0", *n0);
    Link(*frm, L"n2", *n2);
    return outer;
}

// Elements are painted in the order written: background, then picture, then text. Picture and text
// keep a margin of 4 units on each side, the background keeps none.
PDFFormXO* PDFSigAppVisible::BuildContentLayer(PDFDoc* doc, PDFPage* page, double width, double height)
{
    // The box is split into halves, each with its own margins. For 200 by 50, the text width is 92
    // and the image height 42: the picture may use x from 4 to 96, the text x from 104 to 196.
    const double textWidth = width / 2 - 8;
    const double imageHeight = height - 8;
    PDFFormXO* n2 = NewForm(doc, L"", width, height);
    Untransformed(*n2);

    // Stretched over the whole box, whatever the proportions of the picture.
    if (!m_backgroundImage.IsEmpty())
        NewImage(doc, m_backgroundImage)->WriteElement(n2, L"Im0", width, 0, 0, height, 0, 0);

    const bool hasText = !m_wszDescription.empty();
    if (!m_image.IsEmpty()) {
        PDFImageXO* image = NewImage(doc, m_image);
        const double w = image->GetWidthValue();
        const double h = image->GetHeightValue();
        const double available = hasText ? textWidth : width - 8;
        double drawnWidth = available;
        // The picture is first fitted to the available width, then to the height if it is still
        // too tall, keeping its proportions. In the 200 by 50 box with text, a 400 by 100 picture
        // becomes 92 by 23, while a 100 by 100 one would be 92 high and is cut down to 42 by 42.
        double drawnHeight = h / w * available;
        if (drawnHeight > imageHeight) {
            drawnHeight = imageHeight;
            drawnWidth = w / h * imageHeight;
        }
        // The leftover space is halved to centre the picture and 4 is added for the margin: the 42
        // by 42 picture above lands at x = (92 - 42) / 2 + 4 = 29, y = 4.
        image->WriteElement(n2, L"Im1", drawnWidth, 0, 0, drawnHeight, (available - drawnWidth) / 2 + 4,
                            (imageHeight - drawnHeight) / 2 + 4);
    }

    if (hasText) {
        PDFTextElement text;
        text.pieces = SplitDescription(m_wszDescription);
        auto* font = new PDFFontType0();
        doc->AddNewObject(font);
        if (!font->LoadFromMemory(FileUtils::LoadFromFile(m_wszFontFile)))
            ThrowCoreError(*m_pLog, 68, L"Font loading failed");
        text.font = font;
        // Text moves to the right half only when there is a foreground picture; a background alone
        // leaves it the full width less margins.
        text.x = m_image.IsEmpty() ? 4 : width / 2 + 4;
        text.width = m_image.IsEmpty() ? width - 8 : textWidth;
        text.y = 4;
        text.height = height - 8;
        text.userUnit = page->GetUserUnit();
        text.maxFontSize = 0;
        text.WriteElement(n2, L"F1");
    }
    return n2;
}

PDFImageXO* PDFSigAppVisible::NewImage(PDFDoc* doc, const PDFImage& picture)
{
    auto* image = new PDFImageXO();
    doc->AddNewObject(image);
    image->SetDictEntry(L"Filter", new PDFName(L"FlateDecode"), true);
    image->LoadFromMemory(picture.GetBytes());
    return image;
}

// Brings the angle into 0, 90, 180 or 270: -90 gives 270, 450 gives 90, and 45 throws. The method
// argument serves only to name the caller in the exception.
int32_t PDFSigAppVisible::QuarterTurn(PDFPage* page, const wchar_t* method) const
{
    int32_t r = page->GetRotate() % 360;
    if (r < 0)
        r += 360;
    if (r % 90 != 0) {
        static const wchar_t kText[] = L"The value of Rotate entry in a Page Object dictionary must be a multiple of 90.";
        m_pLog->Error(kText);
        throw PDFException(kText, PDFErr::InvalidArgument, L"PDFSigAppVisible", method);
    }
    return r;
}

void PDFSigAppVisible::SetPage(int32_t page)
{
    // Not checked here, as no document is at hand; CheckPosition requires a number from 1 to the
    // page count.
    m_nPage = page;
    m_pLog->LogF(1, L"Signature page set (%d)", page);
}

void PDFSigAppVisible::SetDescription(const std::wstring& text)
{
    m_wszDescription = text;
    m_pLog->LogF(1, L"Description set (%ls)", text.c_str());
}

void PDFSigAppVisible::SetFontFile(const std::wstring& path)
{
    // The path is cut at the first NUL for the probe. The file is merely opened here; whether it
    // holds a usable font shows up in BuildContentLayer. On failure the earlier path stays set.
    const PDFBytes narrow = WideToUtf8Bytes(path.substr(0, path.find(L'\0')));
    std::ifstream probe(std::string(narrow.begin(), narrow.end()), std::ios::binary);
    if (!probe)
        ThrowCoreError(*m_pLog, 5, L"Font file not found \"" + path + L"\"");
    m_wszFontFile = path;
    m_pLog->LogF(1, L"Font file set (%ls)", path.c_str());
}

// More than a check: negative offsets are resolved against the page size and stored back, so the
// page number and all four sizes must be final by now.
void PDFSigAppVisible::CheckPosition(PDFDoc* doc)
{
    if (!m_pLeft)
        ThrowCoreError(*m_pLog, 3, L"Left offset is NULL");
    if (!m_pBottom)
        ThrowCoreError(*m_pLog, 3, L"Bottom offset is NULL");
    if (!m_pWidth)
        ThrowCoreError(*m_pLog, 3, L"Width is NULL");
    if (!m_pHeight)
        ThrowCoreError(*m_pLog, 3, L"Height is NULL");
    const int32_t pages = doc->GetPageCount();
    if (m_nPage < 1 || m_nPage > pages)
        ThrowCoreError(*m_pLog, 3,
                       L"Signature page number (" + std::to_wstring(m_nPage) + L") out of document's scope ("
                           + std::to_wstring(pages) + L" pages)");
    PDFPage* page = doc->GetPage(m_nPage, -1);
    double left = m_pLeft->GetUserUnits(page);
    double bottom = m_pBottom->GetUserUnits(page);
    const double width = m_pWidth->GetUserUnits(page);
    const double height = m_pHeight->GetUserUnits(page);
    const double pageWidth = doc->GetPageWidth(m_nPage, false, true);
    const double pageHeight = doc->GetPageHeight(m_nPage, false, true);
    // A negative offset measures from the far edge. On a page 600 wide, left = -50 with width 200
    // becomes 600 - 50 - 200 = 350, which leaves 50 units to the right of the box.
    if (left < 0) {
        left = pageWidth + left - width;
        m_pLeft->SetFrom(PDFSizeUu(left), page);
    }
    if (bottom < 0) {
        bottom = pageHeight + bottom - height;
        m_pBottom->SetFrom(PDFSizeUu(bottom), page);
    }
    // A rectangle that touches the page edge is still accepted. An offset that stays negative
    // after being resolved is not.
    if (left < 0 || bottom < 0 || left + width > pageWidth || bottom + height > pageHeight)
        ThrowCoreError(*m_pLog, 3, L"Signature rectangle out of bounds");
}

// Maps the rectangle from the page as displayed to the unrotated coordinates that the Rect entry
// uses. The caller owns the returned array.
PDFArray* PDFSigAppVisible::CreateSignatureRectangle(PDFDoc* doc)
{
    PDFPage* page = doc->GetPage(m_nPage, -1);
    if (page == nullptr || !m_pLeft || !m_pBottom || !m_pWidth || !m_pHeight)
        throw PDFException(L"Signature position is not set", PDFErr::InvalidArgument, L"PDFSigAppVisible",
                           L"CreateSignatureRectangle");
    const double left = m_pLeft->GetUserUnits(page);
    const double bottom = m_pBottom->GetUserUnits(page);
    // A point is held as a translation matrix, so multiplying it by the transform moves the point.
    const Matrix lower(left, bottom);
    const Matrix upper(left + m_pWidth->GetUserUnits(page), bottom + m_pHeight->GetUserUnits(page));
    const int32_t r = QuarterTurn(page, L"CreateSignatureRectangle");
    const double wc = page->GetWidth(false, false);
    const double hc = page->GetHeight(false, false);
    Matrix transform = Matrix::Identity;
    // Turning about the origin pushes points off the page, and the translation brings them back.
    // With r = 90 and an unrotated page of 600 by 800, the corner (100, 50) turns to (-50, 100)
    // and moves to (550, 100); the opposite corner (300, 110) ends at (490, 300).
    if (r == 90)
        transform = Matrix::Rotation(90) * Matrix::Translation(wc, 0);
    else if (r == 180)
        transform = Matrix::Rotation(180) * Matrix::Translation(wc, hc);
    else if (r == 270)
        transform = Matrix::Rotation(270) * Matrix::Translation(0, hc);
    const Matrix a = lower.Transform(transform);
    const Matrix b = upper.Transform(transform);
    auto* rect = new PDFRealArray();
    // After a turn the lower corner need not be the smaller one, so the coordinates are sorted:
    // the example gives [490 100 550 300].
    rect->Add(std::min(a.GetX(), b.GetX()))
        .Add(std::min(a.GetY(), b.GetY()))
        .Add(std::max(a.GetX(), b.GetX()))
        .Add(std::max(a.GetY(), b.GetY()));
    return rect;
}

} // namespace QelPDFCoreLib
