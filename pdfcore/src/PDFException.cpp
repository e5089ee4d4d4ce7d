/*
 * Carries an error code and text with the class and method that failed, plus an optional cause,
 * which may have a cause of its own. The cause is cloned, so an exception owns its whole chain and
 * outlives the one that was caught. Wrapping goes through CopyChain, which limits the depth, while
 * plain copying clones the chain as it stands.
 */
#include "pdfcore/PDFException.h"

#include "pdfcore/LogChannel.h"

#include <new>

namespace QelPDFCoreLib {

PDFCoreException::PDFCoreException(int32_t code, const std::wstring& text)
    : qelstd::QelException(code, text.c_str())
{
}

std::wstring PDFCoreException::GetErrorDescription() const
{
    // The engine's codes have no texts of their own.
    return L"No error description available";
}

qelstd::QelException* PDFCoreException::Clone() const
{
    return new PDFCoreException(*this);
}

void PDFCoreException::ReThrow() const
{
    throw PDFCoreException(*this);
}

// The new exception takes up one level itself, hence kMaxChain - 1 for the causes. If there is no
// memory for the log channel, m_pLog stays null and the error still gets through, so each use of
// m_pLog must test it.
PDFException::PDFException(const std::wstring& text, int32_t code, const std::wstring& sourceClass,
                           const std::wstring& sourceMethod, const qelstd::QelException* inner)
    : PDFCoreException(code, text),
      m_wszText(text),
      m_wszSourceClass(sourceClass),
      m_wszSourceMethod(sourceMethod),
      m_pInner(CopyChain(inner, kMaxChain - 1)),
      m_pLog(new (std::nothrow) LogChannel(L"QelPDFCore.PDFException"))
{
    if (m_pLog && m_pLog->IsInfoEnabled())
        m_pLog->Info(ToString());
}

// Copies at most the given number of levels and keeps the root cause when the chain is longer. For
// A caused by B, C and then D, with 3 levels, A and B are copied, and at the last level C is
// passed over for D, giving A, B, D.
std::unique_ptr<qelstd::QelException> PDFException::CopyChain(const qelstd::QelException* e, int levels)
{
    if (!e || levels < 1)
        return nullptr;
    const auto* pdf = dynamic_cast<const PDFException*>(e);
    if (!pdf || !pdf->m_pInner)
        return std::unique_ptr<qelstd::QelException>(e->Clone());
    if (levels == 1) {
        // The cause, without the levels between.
        while (const auto* below = dynamic_cast<const PDFException*>(pdf->m_pInner.get())) {
            if (!below->m_pInner)
                break;
            pdf = below;
        }
        return std::unique_ptr<qelstd::QelException>(pdf->m_pInner->Clone());
    }
    // This constructor leaves the cause empty. The ordinary copy would clone the full chain below,
    // only for the next line to replace it.
    std::unique_ptr<PDFException> copy(new PDFException(*pdf, nullptr));
    copy->m_pInner = CopyChain(pdf->m_pInner.get(), levels - 1);
    return copy;
}

PDFException::PDFException(const std::wstring& text, const std::wstring& sourceClass,
                           const std::wstring& sourceMethod, const qelstd::QelException* inner)
    : PDFException(text, PDFErr::Wrapped, sourceClass, sourceMethod, inner)
{
}

PDFException::PDFException(const PDFException& other)
    : PDFCoreException(other),
      m_wszText(other.m_wszText),
      m_wszSourceClass(other.m_wszSourceClass),
      m_wszSourceMethod(other.m_wszSourceMethod),
      m_pInner(other.m_pInner ? other.m_pInner->Clone() : nullptr),
      m_pLog(new (std::nothrow) LogChannel(L"QelPDFCore.PDFException"))
{
}

PDFException::PDFException(const PDFException& other, std::nullptr_t)
    : PDFCoreException(other),
      m_wszText(other.m_wszText),
      m_wszSourceClass(other.m_wszSourceClass),
      m_wszSourceMethod(other.m_wszSourceMethod),
      m_pLog(new (std::nothrow) LogChannel(L"QelPDFCore.PDFException"))
{
}

PDFException& PDFException::operator=(const PDFException& other)
{
    if (this != &other) {
        PDFCoreException::operator=(other);
        m_wszText = other.m_wszText;
        m_wszSourceClass = other.m_wszSourceClass;
        m_wszSourceMethod = other.m_wszSourceMethod;
        // The clone is made before reset deletes the old cause, so this works even if other is
        // part of this exception's own chain.
        m_pInner.reset(other.m_pInner ? other.m_pInner->Clone() : nullptr);
    }
    return *this;
}

PDFException::~PDFException() = default;

std::wstring PDFException::ToString() const
{
    std::wstring text = L"PDFException (text=" + m_wszText + L", errCode=" + std::to_wstring(GetErrorNumber())
        + L", sourceClass=" + m_wszSourceClass + L", sourceMethod=" + m_wszSourceMethod + L")";
    if (m_pInner)
        text += L", innerException= " + m_pInner->ToString();
    return text;
}

qelstd::QelException* PDFException::Clone() const
{
    return new PDFException(*this);
}

// Needed beside the base version, which would throw a plain PDFCoreException without the source
// names and the cause.
void PDFException::ReThrow() const
{
    throw PDFException(*this);
}

PDFException& PDFException::LogError()
{
    if (m_pLog)
        m_pLog->Error(ToString());
    return *this;
}

} // namespace QelPDFCoreLib
