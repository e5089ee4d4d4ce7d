#include "pdfcore/NestingDepth.h"

#include "pdfcore/PDFException.h"
#include "pdfcore/PDFResolve.h"

#include <atomic>

namespace QelPDFCoreLib {
namespace {

std::atomic<int32_t> g_maxDepth{NestingDepth::kDefaultMaxDepth};
thread_local int32_t t_depth = 0;
thread_local uint64_t t_refusals = 0;

const wchar_t kTooDeep[] = L"Objects nested too deeply";

} // namespace

void NestingDepth::SetMaxDepth(int32_t depth)
{
    g_maxDepth = depth < 1 ? 1 : depth;
}

int32_t NestingDepth::GetMaxDepth()
{
    return g_maxDepth;
}

int32_t NestingDepth::Current()
{
    return t_depth;
}

bool NestingDepth::IsDepthError(const PDFException& e)
{
    return (e.GetErrCode() == PDFErr::ParserFailed && e.GetText() == kTooDeep)
        || (e.GetErrCode() == PDFErr::ResolveFailed && e.GetText() == detail::CircularText());
}

uint64_t NestingDepth::Refusals()
{
    return t_refusals;
}

void NestingDepth::Throw()
{
    throw PDFException(kTooDeep, PDFErr::ParserFailed, L"Unknown", L"Unknown");
}

NestingDepth::Level::Level()
{
    if (t_depth >= g_maxDepth) {
        ++t_refusals;
        Throw();
    }
    ++t_depth;
}

NestingDepth::Level::~Level()
{
    --t_depth;
}

NestingDepth::Fresh::Fresh() : m_nSaved(t_depth)
{
    t_depth = 0;
}

NestingDepth::Fresh::~Fresh()
{
    t_depth = m_nSaved;
}

} // namespace QelPDFCoreLib
