// A block of text laid out in a rectangle of a form XObject: the largest font
// size at which the pieces fit, lines broken by measured widths, the block
// centred vertically and written with an embedded Identity-H font.
#pragma once

#include <string>
#include <vector>

namespace QelPDFCoreLib {

class PDFFontType0;
class PDFStreamContent;

struct PDFTextElement {
    // Each word with one trailing space; a line break is the piece "\n ".
    std::vector<std::wstring> pieces;
    PDFFontType0* font = nullptr; // loaded and embedded; not owned
    double x = 0;
    double y = 0;
    double height = 0;
    double width = 0;
    double userUnit = 1;
    double maxFontSize = 0; // 0: no bound
    double fontSize = 0;
    bool fontSizeComputed = false;

    void AproximateMaxFontSize();
    // The content-stream operators of the block.
    std::wstring BuildElement(const std::wstring& fontResourceName);
    // Puts the font into the form's resources and appends the block to its content.
    void WriteElement(PDFStreamContent* formXObject, const std::wstring& fontResourceName);

private:
    void CheckParameters(const wchar_t* method) const;
    double PieceWidth(const std::wstring& piece, double size) const;
    bool FitsAt(double size) const;
};

} // namespace QelPDFCoreLib
