#include "pdfcore/PDFSigAppVisible.h"

#include "pdfcore/ErrorReporting.h"
#include "pdfcore/LogChannel.h"
#include "pdfcore/Matrix.h"
#include "pdfcore/PDFDoc.h"
#include "pdfcore/PDFException.h"
#include "pdfcore/PDFPage.h"
#include "pdfcore/PDFSingleTypeArray.h"

#include <algorithm>
#include <fstream>

namespace QelPDFCoreLib {
namespace {

std::unique_ptr<PDFSize> CloneOf(const std::unique_ptr<PDFSize>& size)
{
    return size ? std::unique_ptr<PDFSize>(size->Clone()) : nullptr;
}

} // namespace

PDFSigAppVisible::PDFSigAppVisible() : m_pLog(std::make_unique<LogChannel>(L"QelPDFCore.PDFSigAppVisible")) {}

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
    return new PDFSigAppVisible(*this);
}

PDFFormXO* PDFSigAppVisible::PrepareAppearanceObj(PDFDoc*)
{
    // The layered forms of a visible signature come with the visible layout.
    throw PDFException(L"Visible signature layout is not available", PDFErr::InvalidArgument, L"PDFSigAppVisible",
                       L"PrepareAppearanceObj");
}

void PDFSigAppVisible::SetPage(int32_t page)
{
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
    const PDFBytes narrow = WideToUtf8Bytes(path.substr(0, path.find(L'\0')));
    std::ifstream probe(std::string(narrow.begin(), narrow.end()), std::ios::binary);
    if (!probe)
        ThrowCoreError(*m_pLog, 5, L"Font file not found \"" + path + L"\"");
    m_wszFontFile = path;
    m_pLog->LogF(1, L"Font file set (%ls)", path.c_str());
}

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
    if (left < 0) {
        left = pageWidth + left - width;
        m_pLeft->SetFrom(PDFSizeUu(left), page);
    }
    if (bottom < 0) {
        bottom = pageHeight + bottom - height;
        m_pBottom->SetFrom(PDFSizeUu(bottom), page);
    }
    if (left < 0 || bottom < 0 || left + width > pageWidth || bottom + height > pageHeight)
        ThrowCoreError(*m_pLog, 3, L"Signature rectangle out of bounds");
}

PDFArray* PDFSigAppVisible::CreateSignatureRectangle(PDFDoc* doc)
{
    PDFPage* page = doc->GetPage(m_nPage, -1);
    if (page == nullptr || !m_pLeft || !m_pBottom || !m_pWidth || !m_pHeight)
        throw PDFException(L"Signature position is not set", PDFErr::InvalidArgument, L"PDFSigAppVisible",
                           L"CreateSignatureRectangle");
    const double left = m_pLeft->GetUserUnits(page);
    const double bottom = m_pBottom->GetUserUnits(page);
    const Matrix lower(left, bottom);
    const Matrix upper(left + m_pWidth->GetUserUnits(page), bottom + m_pHeight->GetUserUnits(page));
    int32_t r = page->GetRotate() % 360;
    if (r < 0)
        r += 360;
    const double wc = page->GetWidth(false, false);
    const double hc = page->GetHeight(false, false);
    Matrix transform = Matrix::Identity;
    if (r == 90)
        transform = Matrix::Rotation(90) * Matrix::Translation(wc, 0);
    else if (r == 180)
        transform = Matrix::Rotation(180) * Matrix::Translation(wc, hc);
    else if (r == 270)
        transform = Matrix::Rotation(270) * Matrix::Translation(0, hc);
    else if (r != 0) {
        static const wchar_t kText[] = L"The value of Rotate entry in a Page Object dictionary must be a multiple of 90.";
        m_pLog->Error(kText);
        throw PDFException(kText, PDFErr::InvalidArgument, L"PDFSigAppVisible", L"CreateSignatureRectangle");
    }
    const Matrix a = lower.Transform(transform);
    const Matrix b = upper.Transform(transform);
    auto* rect = new PDFRealArray();
    rect->Add(std::min(a.GetX(), b.GetX()))
        .Add(std::min(a.GetY(), b.GetY()))
        .Add(std::max(a.GetX(), b.GetX()))
        .Add(std::max(a.GetY(), b.GetY()));
    return rect;
}

} // namespace QelPDFCoreLib
