/*
 * Holds a real number and writes it in the notation PDF allows, without exponents, infinities or
 * NaN. A value read from a token keeps its count of decimals, and Encode passes both to Format,
 * which uses that count or, when it is negative, up to 20 significant digits.
 */
#include "pdfcore/PDFReal.h"

#include "pdfcore/PDFException.h"
#include "pdfcore/PDFInteger.h"
#include "pdfcore/PDFToken.h"

#include <charconv>
#include <cmath>
#include <vector>

namespace QelPDFCoreLib {
namespace {

std::string ToChars(double value, std::chars_format format, int precision)
{
    // The largest double has 309 digits before the point; with sign and point that is 311, so 400
    // plus the decimals is enough for fixed notation.
    std::vector<char> buffer(static_cast<size_t>(precision) + 400);
    auto result = std::to_chars(buffer.data(), buffer.data() + buffer.size(), value, format, precision);
    return result.ec == std::errc() ? std::string(buffer.data(), result.ptr) : std::string("0");
}

std::string StripTrailingZeros(std::string text)
{
    // Without a point the zeros carry value: "100" must stay as it is, while "1.500" becomes "1.5"
    // and "2.000" becomes "2".
    if (text.find('.') == std::string::npos)
        return text;
    while (!text.empty() && text.back() == '0')
        text.pop_back();
    if (!text.empty() && text.back() == '.')
        text.pop_back();
    return text;
}

} // namespace

PDFReal::PDFReal() : PDFObj(PDF_REAL) {}

PDFReal::PDFReal(uint32_t byteOffset, uint32_t byteSize, const PDFToken* token)
    : PDFObj(PDF_REAL, byteOffset, byteSize)
{
    if (token)
        FillInstanceViaToken(token);
}

PDFReal::PDFReal(double value) : PDFObj(PDF_REAL)
{
    SetValue(value);
}

PDFReal::~PDFReal() = default;

void PDFReal::FillInstanceViaToken(const PDFToken* token)
{
    if (token == nullptr)
        throw PDFException(L"token is NULL", PDFErr::NullToken, L"Unknown", L"Unknown");
    // Integer tokens are refused too; the caller chooses the class by token kind.
    if (!token->Is(PDFTokenKind::REAL))
        throw PDFException(L"Not valid Real token", PDFErr::BadRealToken, L"Unknown", L"Unknown");
    m_dValue = token->GetRealValue();
    m_nDecimals = token->GetDecimals();
}

std::wstring PDFReal::DebugText(int indent, bool continuation) const
{
    // Six digits and possibly an exponent, so 1234567 shows as 1.23457e+06; fit for reading, not
    // for writing a PDF.
    std::string text = ToChars(m_dValue, std::chars_format::general, 6);
    return Indent(indent, continuation) + std::wstring(text.begin(), text.end());
}

PDFReal* PDFReal::Clone() const
{
    return new PDFReal(*this);
}

bool PDFReal::IsEqual(const PDFObj* other) const
{
    // Exact comparison without tolerance. An integer 2 equals a real 2.0, and a NaN equals
    // nothing, not even itself.
    if (auto* real = dynamic_cast<const PDFReal*>(other))
        return real->m_dValue == m_dValue;
    if (auto* integer = dynamic_cast<const PDFInteger*>(other))
        return static_cast<double>(integer->GetValue()) == m_dValue;
    return false;
}

void PDFReal::SetValue(double value)
{
    CheckEditable(L"PDFReal::SetValue() : Object is not editable.");
    m_dValue = value;
    MarkDirty();
}

std::string PDFReal::Format(double value, int32_t decimals)
{
    // PDF has no notation for infinities and NaN.
    if (!std::isfinite(value))
        return "0";
    if (decimals >= 0)
        return ToChars(value, std::chars_format::fixed, decimals);
    // At this precision 0.1 comes out as 0.10000000000000000555. Zero has no exponent and returns
    // below, so the logarithm further down never sees it.
    std::string text = ToChars(value, std::chars_format::general, 20);
    if (text.find('e') == std::string::npos)
        return text;
    // PDF has no exponent either: very large and very small values are
    // written in fixed notation, still with 20 significant digits.
    if (std::fabs(value) >= 1.0)
        return ToChars(value, std::chars_format::fixed, 0);
    // For 2 to the power -20, about 9.5e-07, the exponent is -7 and 26 decimals are asked for;
    // stripping leaves 0.00000095367431640625.
    int exponent = static_cast<int>(std::floor(std::log10(std::fabs(value))));
    return StripTrailingZeros(ToChars(value, std::chars_format::fixed, 19 - exponent));
}

PDFBytes PDFReal::Encode(uint32_t& offset)
{
    CheckEditable(L"PDFReal::Encode() : Object is not editable.");
    std::string text = Format(m_dValue, m_nDecimals);
    return FinishEncode(offset, PDFBytes(text.begin(), text.end()));
}

} // namespace QelPDFCoreLib
