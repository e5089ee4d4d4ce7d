// The engine's exceptions: PDFCoreException towards the callers (a code and
// the text "PDFCore error"), and PDFException, thrown inside the engine with
// a text, a code, the raising class and method and an optional inner
// exception. A PDFException logs its full text at info level on
// "QelPDFCore.PDFException" when it is made (only while that level is on).
//
// A failure wrapped again at every level of a deep structure must not cost
// more the deeper it is: a PDFException keeps at most kMaxChain exceptions
// (itself, the first ones below it and the deepest, the cause), so that
// making, copying and reading one costs the same at any depth.
#pragma once

#include "common/QelException.h"

#include <cstddef>
#include <memory>
#include <string>

namespace QelPDFCoreLib {

class LogChannel;

class PDFCoreException : public qelstd::QelException {
public:
    PDFCoreException(int32_t code, const std::wstring& text);
    std::wstring GetErrorDescription() const override;
    qelstd::QelException* Clone() const override;
    void ReThrow() const override;
};

class PDFException : public PDFCoreException {
public:
    static constexpr int kMaxChain = 16;

    PDFException(const std::wstring& text, int32_t code, const std::wstring& sourceClass,
                 const std::wstring& sourceMethod, const qelstd::QelException* inner = nullptr);
    // Wraps a caught failure under the operation that caught it: code 6.
    PDFException(const std::wstring& text, const std::wstring& sourceClass, const std::wstring& sourceMethod,
                 const qelstd::QelException* inner);
    PDFException(const PDFException& other);
    PDFException& operator=(const PDFException& other);
    ~PDFException() override;

    // "PDFException (text=..., errCode=..., sourceClass=..., sourceMethod=...)"
    // and ", innerException= " with the inner exception's full text; built
    // when asked for.
    std::wstring ToString() const override;
    qelstd::QelException* Clone() const override;
    void ReThrow() const override;

    // Writes the full text at error level on the exception's own channel.
    PDFException& LogError();

    const std::wstring& GetText() const { return m_wszText; }
    int32_t GetErrCode() const { return GetErrorNumber(); }
    const std::wstring& GetSourceClass() const { return m_wszSourceClass; }
    const std::wstring& GetSourceMethod() const { return m_wszSourceMethod; }
    const qelstd::QelException* GetInnerException() const { return m_pInner.get(); }

private:
    // A copy of `other` without its inner exception.
    PDFException(const PDFException& other, std::nullptr_t);
    // A copy of the chain that starts at `e`, of at most `levels` exceptions:
    // its first levels-1 and its deepest.
    static std::unique_ptr<qelstd::QelException> CopyChain(const qelstd::QelException* e, int levels);

    std::wstring m_wszText;
    std::wstring m_wszSourceClass;
    std::wstring m_wszSourceMethod;
    std::unique_ptr<qelstd::QelException> m_pInner;
    std::unique_ptr<LogChannel> m_pLog;
};

// Code and texts of the object model's failures.
namespace PDFErr {
constexpr int32_t ResolveFailed = 2;
constexpr int32_t InvalidArgument = 3;
constexpr int32_t Wrapped = 6;
constexpr int32_t NotEditable = 21;
constexpr int32_t NullArgument = 22;
constexpr int32_t NullToken = 24;
constexpr int32_t BadRealToken = 25;
constexpr int32_t BadIntegerToken = 27;
constexpr int32_t BadNameToken = 28;
constexpr int32_t BadBooleanToken = 29;
constexpr int32_t NotAvailable = 31;
constexpr int32_t NoDocument = 32;
constexpr int32_t NoTokens = 33;
constexpr int32_t BadReferenceToken = 36;
constexpr int32_t DirectReference = 37;
constexpr int32_t ParserFailed = 38;
constexpr int32_t NegativeFileSize = 39;
constexpr int32_t ByteRangeOutOfFile = 40;
constexpr int32_t ByteRangeInconsistent = 41;
constexpr int32_t ByteRangeNotArray = 42;
constexpr int32_t ByteRangeOddSize = 43;
constexpr int32_t ReadByte = 44;
constexpr int32_t NoStream = 45;
constexpr int32_t ParseFailed = 46;
constexpr int32_t RevisionOutOfBounds = 63;
} // namespace PDFErr

} // namespace QelPDFCoreLib
