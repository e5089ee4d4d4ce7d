/*
 * Lays out prepared pieces of text in a box and writes the PDF operators that draw them.
 * AproximateMaxFontSize searches for a size by asking FitsAt, and BuildElement breaks the lines
 * again at the chosen size. Both use the same greedy rule and PieceWidth, so a change to one must
 * be made in the other. WriteElement adds the result and its font to a form.
 */
#include "pdfcore/PDFTextElement.h"

#include "FormContent.h"
#include "pdfcore/Encoding.h"
#include "pdfcore/PDFException.h"
#include "pdfcore/PDFFontType0.h"
#include "pdfcore/PDFString.h"

#include <cmath>

namespace QelPDFCoreLib {
namespace {
const wchar_t kClass[] = L"PDFTextElement";
// A piece breaks the line only if it equals this marker exactly, space included.
const std::wstring kLineBreak = L"\n ";

// The line as UTF-16 code units (the CIDs of Identity-H) in a literal string.
std::wstring LineString(const std::wstring& line)
{
    PDFLiteralString string;
    string.SetByteString(UTF16Encoding(true, false).Encode(line));
    uint32_t offset = 0;
    // No encryption here: strings inside a content stream are not encrypted one by one, as
    // encryption applies to the whole stream.
    const PDFBytes written = string.Encode(offset, false);
    return std::wstring(written.begin(), written.end());
}
} // namespace

void PDFTextElement::CheckParameters(const wchar_t* method) const
{
    // Written as a negated comparison so that NaN is refused too.
    if (font == nullptr || !(height > 0) || !(width > 0))
        throw PDFException(L"Bad parameter", PDFErr::InvalidArgument, kClass, method);
}

double PDFTextElement::PieceWidth(const std::wstring& piece, double size) const
{
    return font->GetTextWidth(piece, size) * 72.0 / userUnit;
}

// With width 100, pieces of 60, 30 and 20 fill one line to 90 and put the last on a second. Size
// 10 then needs a height above 20, as the comparison is strict.
bool PDFTextElement::FitsAt(double size) const
{
    int lines = 1;
    double lineWidth = 0;
    for (const std::wstring& piece : pieces) {
        if (piece == kLineBreak) {
            lineWidth = 0;
            ++lines;
            continue;
        }
        const double w = PieceWidth(piece, size);
        if (lineWidth + w < width) {
            lineWidth += w;
        } else if (w > width) {
            return false;
        } else {
            lineWidth = w;
            ++lines;
        }
    }
    return height > lines * size;
}

void PDFTextElement::AproximateMaxFontSize()
{
    CheckParameters(L"AproximateMaxFontSize");
    // The full height cannot pass the strict test, so the search starts by halving to whole sizes.
    // After the first fit it climbs by 0.25 until one fails: 20 fails, 10 and 10.25 fit, 10.5
    // fails, so 10.25 is kept.
    double size = height;
    double best = 0;
    bool found = false;
    for (;;) {
        if (size < 1) {
            fontSize = 1;
            break;
        }
        if (FitsAt(size)) {
            best = size;
            found = true;
            size += 0.25;
        } else if (found) {
            fontSize = best;
            break;
        } else {
            size = std::trunc(size * 0.5);
        }
    }
    fontSizeComputed = true;
}

std::wstring PDFTextElement::BuildElement(const std::wstring& fontResourceName)
{
    CheckParameters(L"BuildElement");
    if (!fontSizeComputed)
        AproximateMaxFontSize();
    // The cap applies to this output only; fontSize keeps the computed value, and a maxFontSize of
    // zero or less means no cap.
    const double size = maxFontSize > 0 && fontSize > maxFontSize ? maxFontSize : fontSize;

    std::wstring body;
    std::wstring line;
    double lineWidth = 0;
    int lineCount = 0;
    bool first = true;
    // Blank lines before the first text are dropped; later ones write a bare T* and still count
    // towards the height.
    auto flush = [&](const std::wstring& next) {
        if (!first)
            body += L"T*\n";
        if (!line.empty()) {
            body += LineString(line) + L" Tj\n";
            first = false;
            ++lineCount;
        } else if (!first) {
            ++lineCount;
        }
        line = next;
    };
    for (const std::wstring& piece : pieces) {
        if (piece == kLineBreak) {
            lineWidth = 0;
            flush(std::wstring());
            continue;
        }
        const double w = PieceWidth(piece, size);
        if (lineWidth + w < width) {
            lineWidth += w;
            line += piece;
        } else {
            lineWidth = w;
            flush(piece);
        }
    }
    if (!line.empty()) {
        if (!first)
            body += L"T*\n";
        body += LineString(line) + L" Tj\n";
        ++lineCount;
    }

    const double freeSpace = height - lineCount * size;
    // Centres the block: two lines of size 10 in a height of 100 leave 80 free, so the first
    // baseline is y + 100 - 8 - 40 = y + 52.
    const double baseline = y + height - 0.8 * size - 0.5 * freeSpace;
    return OperatorNumber(size) + L" TL\n/" + fontResourceName + L" " + OperatorNumber(size) + L" Tf\nBT\n1 0 0 1 " + OperatorNumber(x) +
           L" " + OperatorNumber(baseline) + L" Tm\n" + body + L"ET";
}

void PDFTextElement::WriteElement(PDFStreamContent* formXObject, const std::wstring& fontResourceName)
{
    CheckParameters(L"WriteElement");
    if (formXObject == nullptr)
        throw PDFException(L"writeToFormXO can't be null", PDFErr::InvalidArgument, kClass, L"WriteElement");
    // Comes first so that a failure here leaves the form's content untouched.
    AddFormResource(*formXObject, L"Font", fontResourceName, font, L"Choosen fontName already exists", kClass,
                    L"WriteElement");
    AppendFormContent(*formXObject, BuildElement(fontResourceName));
}

} // namespace QelPDFCoreLib
