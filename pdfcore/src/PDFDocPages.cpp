// The page tree of a document: the page count, the page of a number and the
// size of a page.
#include "pdfcore/PDFDoc.h"

#include "DocFailure.h"

#include "pdfcore/ErrorReporting.h"
#include "pdfcore/LogChannel.h"
#include "pdfcore/NestingDepth.h"
#include "pdfcore/PDFArray.h"
#include "pdfcore/PDFException.h"
#include "pdfcore/PDFInteger.h"
#include "pdfcore/PDFPage.h"
#include "pdfcore/PDFPageTreeNode.h"
#include "pdfcore/PDFResolve.h"

namespace QelPDFCoreLib {
namespace {

using doc::FailLogged;


} // namespace

// Takes the total from the Count entry of the root Pages dictionary without walking the tree, so
// the answer is what the file claims, not a number of leaves found. A missing Pages dictionary or
// Count is a failure and not a count of zero.
int32_t PDFDoc::GetPageCount()
{
    m_pLog->Debug(L"Entering <GetPageCount>");
    CheckIs();
    auto* pages = ResolvePDFObj<PDFDictionary>(GetRoot(-1)->GetEntry(L"Pages"), this);
    if (pages == nullptr)
        FailLogged(L"GetPageCount", L"Pages dictionary not found");
    auto* count = ResolvePDFObj<PDFInteger>(pages->GetEntry(L"Count"), this);
    if (count == nullptr)
        FailLogged(L"GetPageCount", L"Page count object not found");
    m_pLog->Debug(L"Exiting <GetPageCount>");
    return count->GetValue();
}

// Page numbers start at 1. Zero, a negative number or one past the tree's count gives nullptr,
// while a damaged tree fails with an exception, so callers have to handle both.
PDFPage* PDFDoc::GetPage(int32_t number, int32_t revision)
{
    m_pLog->Debug(L"Entering <GetPage>");
    if (number <= 0)
        return nullptr;
    int64_t counter = 1;
    auto* node = ResolvePDFObj<PDFPageTreeNode>(GetRoot(revision)->GetEntry(L"Pages"), this);
    std::set<const PDFObj*> visited;
    return ExplorePageTreeNode(number, counter, node, visited);
}

// Searches depth first. The counter holds the number of the next page not yet passed and is shared
// by reference through the whole recursion, so a subtree that returns nullptr has already moved it
// on for its siblings.
PDFPage* PDFDoc::ExplorePageTreeNode(int32_t number, int64_t& counter, PDFPageTreeNode* node,
                                     std::set<const PDFObj*>& visited)
{
    const wchar_t* method = L"ExplorePageTreeNode";
    m_pLog->Debug(L"Entering <ExplorePageTreeNode>");
    if (node == nullptr)
        FailLogged(method, L"Root pages tree node doesn't exists or has bad object type");
    if (!IsPages(node))
        FailLogged(method, L"Node is not a Page Tree node");
    // Kids that lead back to a node on the way down, or to one already
    // searched, would make the search endless.
    if (!visited.insert(node).second)
        FailLogged(method, L"Page tree contains a node more than once");
    // Held until the call returns, so that every level of the recursion has its own.
    NestingDepth::Level level;
    const int64_t count = node->GetCount();
    // Skips a whole subtree by its count, without opening its Kids. With counter 4 and count 3 the
    // node covers pages 4 to 6; a search for page 8 sets the counter to 7 and goes on with the
    // next sibling. The 64-bit counter leaves room for sums of large counts.
    if (number < counter || number > counter + count - 1) {
        counter += count;
        return nullptr;
    }
    PDFArray* kids = node->GetKids();
    if (kids == nullptr)
        FailLogged(method, L"Node contains bad Kids array");
    for (PDFObj* kid : kids->GetValue()) {
        if (IsPage(kid)) {
            if (counter == number)
                return ResolvePDFObj<PDFPage>(kid, this);
            ++counter;
        } else if (IsPages(kid)) {
            if (PDFPage* page = ExplorePageTreeNode(number, counter, ResolvePDFObj<PDFPageTreeNode>(kid, this),
                                                    visited))
                return page;
        } else {
            // An unknown kid does not move the counter, so it takes up no page number.
            m_pLog->Warn(L"Page Tree contains unkown object !!");
        }
    }
    // Reached when the count promised the page but the kids ran out first. The caller goes on with
    // its remaining kids, so the page may still be found there.
    m_pLog->Warn(L"Count in Page Tree Node has probably bad value.");
    return nullptr;
}

double PDFDoc::PageExtent(int32_t number, bool millimetres, bool asDisplayed, bool width)
{
    m_pLog->Debug(width ? L"Entering <GetPageWidth>" : L"Entering <GetPageHeight>");
    try {
        // The number is tested against zero first, so a bad one is refused without reading the
        // page tree.
        if (number <= 0 || number > GetPageCount())
            ThrowCoreError(*m_pLog, 3, L"Page number is out of bounds");
        PDFPage* page = GetPage(number, -1);
        // Passing the bounds check does not prove that the page exists: with a Count of 5 and only
        // three leaves, page 5 gets this far and the search returns nullptr.
        if (page == nullptr)
            ThrowCoreError(*m_pLog, 65, L"Retrieve Page object failed");
        return width ? page->GetWidth(millimetres, asDisplayed) : page->GetHeight(millimetres, asDisplayed);
    } catch (...) {
        RethrowAsCoreError(*m_pLog, 6,
                           width ? L"GetPageWidth: Unknown exception occurred"
                                 : L"GetPageHeight: Unknown exception occurred");
    }
}

double PDFDoc::GetPageWidth(int32_t number, bool millimetres, bool asDisplayed)
{
    return PageExtent(number, millimetres, asDisplayed, true);
}

double PDFDoc::GetPageHeight(int32_t number, bool millimetres, bool asDisplayed)
{
    return PageExtent(number, millimetres, asDisplayed, false);
}

} // namespace QelPDFCoreLib
