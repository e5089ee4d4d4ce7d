#include "pdfcore/NestingDepth.h"

#include "pdfcore/PDFException.h"
#include "pdfcore/PDFResolve.h"

#include <atomic>

namespace QelPDFCoreLib {
namespace {

std::atomic<int32_t> g_maxDepth{NestingDepth::kDefaultMaxDepth};
thread_local int32_t t_depth = 0;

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

NestingDepth::Level::Level()
{
    if (t_depth >= g_maxDepth)
        throw PDFException(kTooDeep, PDFErr::ParserFailed, L"Unknown", L"Unknown");
    ++t_depth;
}

NestingDepth::Level::~Level()
{
    --t_depth;
}

} // namespace QelPDFCoreLib
