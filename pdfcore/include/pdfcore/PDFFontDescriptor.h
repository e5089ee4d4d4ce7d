// A font descriptor: Type /FontDescriptor, FontName, Flags and ItalicAngle
// are mandatory; metrics are numbers and FontBBox a rectangle. The setters
// write the metrics of an embedded TrueType font and the font file itself.
#pragma once

#include "pdfcore/LogChannel.h"
#include "pdfcore/PDFDictionary.h"

#include <memory>

namespace QelPDFCoreLib {

class PDFArray;
class PDFStreamContent;

class PDFFontDescriptor : public PDFDictionary {
public:
    explicit PDFFontDescriptor(const PDFToken* token = nullptr);
    explicit PDFFontDescriptor(const PDFDictionary& other);
    ~PDFFontDescriptor() override;

    PDFFontDescriptor* Clone() const override;
    bool IsValidEntry(const std::wstring& key, const PDFObj* value) const override;
    bool IsValidDict(const PDFDictEntries& entries) const override;
    bool IsMandatoryEntry(const std::wstring& key) const override;

    void SetAscent(double value);
    void SetDescent(double value);
    void SetCapHeight(double value);
    void SetFlags(int32_t value);
    void SetItalicAngle(int32_t value);
    void SetStemV(int32_t value);
    void SetFontBBox(double llx, double lly, double urx, double ury);
    void SetFontBBox(PDFArray* box);
    void SetFontName(const std::wstring& name);
    // The whole font file as a FlateDecode stream, Length1 its plain size.
    PDFStreamContent* SetFontFile2(const PDFBytes& bytes, bool reuse);

private:
    // Editable check (code 6), then the value; "Can't set <key>" (code 6)
    // with the cause inside when the dictionary refuses it.
    void SetValue(const std::wstring& key, PDFObj* value, const wchar_t* method);

    std::unique_ptr<LogChannel> m_pLog;
};

} // namespace QelPDFCoreLib
