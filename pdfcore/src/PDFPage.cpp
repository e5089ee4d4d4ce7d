#include "pdfcore/PDFPage.h"

#include "EntryRules.h"
#include "pdfcore/ErrorReporting.h"
#include "pdfcore/NestingDepth.h"
#include "pdfcore/PDFArray.h"
#include "pdfcore/PDFException.h"
#include "pdfcore/PDFInteger.h"
#include "pdfcore/PDFName.h"
#include "pdfcore/PDFPageTreeNode.h"
#include "pdfcore/PDFReal.h"
#include "pdfcore/PDFResolve.h"

#include <set>
#include <vector>

namespace QelPDFCoreLib {
namespace {

const wchar_t kChannel[] = L"QelPDFCore.PDFPage";
const rules::KeyList kMandatory = {L"Type"};

PDFObj* Mutable(const PDFObj* value)
{
    return const_cast<PDFObj*>(value);
}

// A real above 0, or else an integer above 0.
bool IsUserUnit(const PDFObj* value, PDFDoc* doc)
{
    try {
        if (IsTypeof<PDFReal>(Mutable(value), doc)) {
            PDFReal* real = ResolvePDFObj<PDFReal>(Mutable(value), doc);
            return real != nullptr && real->GetValue() > 0;
        }
        if (IsTypeof<PDFInteger>(Mutable(value), doc)) {
            PDFInteger* integer = ResolvePDFObj<PDFInteger>(Mutable(value), doc);
            return integer != nullptr && integer->GetValue() > 0;
        }
        return false;
    } catch (const PDFException& e) {
        if (NestingDepth::IsDepthError(e))
            throw;
        return false;
    }
}

} // namespace

PDFPage::PDFPage(const PDFToken* token) : PDFDictionary(token), m_pLog(std::make_unique<LogChannel>(kChannel))
{
    SetDictEntry(L"Type", new PDFName(L"Page"), true);
}

PDFPage::PDFPage(const PDFDictionary& other) : PDFDictionary(other), m_pLog(std::make_unique<LogChannel>(kChannel)) {}

PDFPage::~PDFPage() = default;

PDFPage* PDFPage::Clone() const
{
    return new PDFPage(static_cast<const PDFDictionary&>(*this));
}

bool PDFPage::IsValidEntry(const std::wstring& key, const PDFObj* value) const
{
    if (!PDFDictionary::IsValidEntry(key, value))
        return false;
    PDFDoc* doc = GetDoc();
    if (key == L"Type")
        return rules::IsNameWithText(value, doc, L"Page");
    if (key == L"MediaBox" || key == L"CropBox")
        return rules::IsRectangle(value, doc);
    if (key == L"Parent")
        return IsTypeof<PDFPageTreeNode>(Mutable(value), doc);
    if (key == L"UserUnit")
        return IsUserUnit(value, doc);
    return true;
}

bool PDFPage::IsValidDict(const PDFDictEntries& entries) const
{
    return rules::HasValidEntriesAndKeys(*this, entries, kMandatory);
}

bool PDFPage::IsMandatoryEntry(const std::wstring& key) const
{
    return rules::IsOneOf(key, kMandatory) || PDFDictionary::IsMandatoryEntry(key);
}

PDFPageTreeNode* PDFPage::GetParent()
{
    return ResolvePDFObj<PDFPageTreeNode>(GetEntry(L"Parent"), GetDoc());
}

PDFPage* PDFPage::FindUp(const std::function<bool(PDFPage&)>& test)
{
    // Each step is one level of the engine's nesting depth, so that a tree
    // deeper than the bound ends like any other too-deep structure.
    std::vector<std::unique_ptr<NestingDepth::Level>> levels;
    std::set<const PDFPage*> seen;
    for (PDFPage* node = this; node != nullptr; node = node->GetParent()) {
        levels.push_back(std::make_unique<NestingDepth::Level>());
        if (!seen.insert(node).second)
            throw PDFException(L"Page tree Parent links form a cycle", PDFErr::ResolveFailed, L"PDFPage",
                               L"GetParent");
        if (test(*node))
            return node;
    }
    return nullptr;
}

PDFArray* PDFPage::GetMediaBox()
{
    PDFArray* box = nullptr;
    FindUp([&box](PDFPage& node) {
        box = ResolvePDFObj<PDFArray>(node.GetEntry(L"MediaBox"), node.GetDoc());
        return box != nullptr;
    });
    return box;
}

PDFArray* PDFPage::GetCropBox(bool mediaBoxFallback)
{
    PDFArray* box = nullptr;
    FindUp([&box](PDFPage& node) {
        box = ResolvePDFObj<PDFArray>(node.GetEntry(L"CropBox"), node.GetDoc());
        return box != nullptr;
    });
    if (box == nullptr && mediaBoxFallback)
        box = GetMediaBox();
    return box;
}

int32_t PDFPage::GetRotate()
{
    PDFInteger* rotate = nullptr;
    FindUp([&rotate](PDFPage& node) {
        rotate = ResolvePDFObj<PDFInteger>(node.GetEntry(L"Rotate"), node.GetDoc());
        return rotate != nullptr;
    });
    return rotate == nullptr ? 0 : rotate->GetValue();
}

PDFArray* PDFPage::CropBoxExtent(double& width, double& height)
{
    PDFArray* box = GetCropBox(true);
    if (box == nullptr)
        ThrowCoreError(*m_pLog, 67, L"Retrieve Page CropBox failed");
    if (!box->IsRectangle())
        ThrowCoreError(*m_pLog, 2, L"CropBox have to be a rectangle!");
    width = box->RectGetURX() - box->RectGetLLX();
    height = box->RectGetURY() - box->RectGetLLY();
    return box;
}

double PDFPage::GetUserUnit()
{
    PDFObj* entry = GetEntry(L"UserUnit");
    if (IsTypeof<PDFReal>(entry, GetDoc()))
        return ResolvePDFObj<PDFReal>(entry, GetDoc())->GetValue();
    if (IsTypeof<PDFInteger>(entry, GetDoc()))
        return ResolvePDFObj<PDFInteger>(entry, GetDoc())->GetValue();
    return 1.0;
}

double PDFPage::ToMillimetres(double value)
{
    return value * GetUserUnit() / 72.0 * 25.4;
}

double PDFPage::GetCropBoxWidth(bool millimetres)
{
    double width = 0;
    double height = 0;
    CropBoxExtent(width, height);
    return millimetres ? ToMillimetres(width) : width;
}

double PDFPage::GetCropBoxHeight(bool millimetres)
{
    double width = 0;
    double height = 0;
    CropBoxExtent(width, height);
    return millimetres ? ToMillimetres(height) : height;
}

bool PDFPage::IsTurned()
{
    // Rotate counts clockwise in quarter turns; -90 is the same page as 270.
    const int32_t degrees = ((GetRotate() % 360) + 360) % 360;
    return degrees == 90 || degrees == 270;
}

double PDFPage::GetWidth(bool millimetres, bool considerRotation)
{
    return considerRotation && IsTurned() ? GetCropBoxHeight(millimetres) : GetCropBoxWidth(millimetres);
}

double PDFPage::GetHeight(bool millimetres, bool considerRotation)
{
    return considerRotation && IsTurned() ? GetCropBoxWidth(millimetres) : GetCropBoxHeight(millimetres);
}

} // namespace QelPDFCoreLib
