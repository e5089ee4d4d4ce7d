#include "pdfcore/PDFFontDescriptor.h"

#include "EntryRules.h"
#include "NewObjects.h"
#include "pdfcore/PDFArray.h"
#include "pdfcore/PDFException.h"
#include "pdfcore/PDFInteger.h"
#include "pdfcore/PDFName.h"
#include "pdfcore/PDFReal.h"

namespace QelPDFCoreLib {
namespace {
const rules::KeyList kMandatory = {L"Type", L"FontName", L"Flags", L"ItalicAngle"};
const wchar_t kChannel[] = L"QelPDFCore.PDFFontDescriptor";
const wchar_t kClass[] = L"PDFFontDescriptor";
constexpr int32_t kNoDocument = 47;
} // namespace

// Fills each key of kMandatory, so that none is missing before the setters run. A key added to
// that list needs a starting value here too.
PDFFontDescriptor::PDFFontDescriptor(const PDFToken* token) : PDFDictionary(token)
{
    SetDictEntryUnchecked(L"Type", new PDFName(L"FontDescriptor"), true);
    SetDictEntryUnchecked(L"FontName", new PDFName(L"name"), true);
    SetDictEntryUnchecked(L"Flags", new PDFInteger(0), true);
    SetDictEntryUnchecked(L"ItalicAngle", new PDFInteger(0), true);
    m_pLog = std::make_unique<LogChannel>(kChannel);
}

// No starting values are added here: a required key that the other dictionary lacks stays missing,
// and IsValidDict can report it.
PDFFontDescriptor::PDFFontDescriptor(const PDFDictionary& other)
    : PDFDictionary(other), m_pLog(std::make_unique<LogChannel>(kChannel))
{
}

PDFFontDescriptor::~PDFFontDescriptor() = default;

PDFFontDescriptor* PDFFontDescriptor::Clone() const
{
    return new PDFFontDescriptor(static_cast<const PDFDictionary&>(*this));
}

bool PDFFontDescriptor::IsValidEntry(const std::wstring& key, const PDFObj* value) const
{
    if (!PDFDictionary::IsValidEntry(key, value))
        return false;
    PDFDoc* doc = GetDoc();
    if (key == L"Type")
        return rules::IsNameWithText(value, doc, L"FontDescriptor");
    // Tested as numbers rather than integers because the setters store both kinds: Ascent as a
    // PDFReal, StemV as a PDFInteger.
    if (rules::IsOneOf(key, {L"Ascent", L"Descent", L"CapHeight", L"ItalicAngle", L"StemV"}))
        return rules::IsNumber(value, doc);
    if (key == L"Flags")
        return rules::IsInteger(value, doc);
    if (key == L"FontBBox")
        return rules::IsRectangle(value, doc);
    if (key == L"FontFile2")
        return rules::IsStream(value, doc);
    if (key == L"FontName")
        return rules::IsName(value, doc);
    return true;
}

bool PDFFontDescriptor::IsValidDict(const PDFDictEntries& entries) const
{
    return rules::HasValidEntriesAndKeys(*this, entries, kMandatory);
}

bool PDFFontDescriptor::IsMandatoryEntry(const std::wstring& key) const
{
    return rules::IsOneOf(key, kMandatory) || PDFDictionary::IsMandatoryEntry(key);
}

// Takes over value from the first line on, even when the call fails. A caller must not delete it
// or use it after an exception.
void PDFFontDescriptor::SetValue(const std::wstring& key, PDFObj* value, const wchar_t* method)
{
    std::unique_ptr<PDFObj> owned(value);
    if (!isEditable())
        throw PDFException(L"Object is not editable", kClass, method, nullptr);
    try {
        SetDictEntry(key, value, true);
        // Released only once the entry is stored; if SetDictEntry throws, the value is deleted and
        // the error is wrapped with the key.
        owned.release();
    } catch (const PDFException& e) {
        throw PDFException(L"Can't set " + key, kClass, method, &e);
    }
}

void PDFFontDescriptor::SetAscent(double value)
{
    SetValue(L"Ascent", new PDFReal(value), L"SetAscent");
}

void PDFFontDescriptor::SetDescent(double value)
{
    SetValue(L"Descent", new PDFReal(value), L"SetDescent");
}

void PDFFontDescriptor::SetCapHeight(double value)
{
    SetValue(L"CapHeight", new PDFReal(value), L"SetCapHeight");
}

void PDFFontDescriptor::SetFlags(int32_t value)
{
    SetValue(L"Flags", new PDFInteger(value), L"SetFlags");
}

void PDFFontDescriptor::SetItalicAngle(int32_t value)
{
    SetValue(L"ItalicAngle", new PDFInteger(value), L"SetItalicAngle");
}

void PDFFontDescriptor::SetStemV(int32_t value)
{
    SetValue(L"StemV", new PDFInteger(value), L"SetStemV");
}

// The corners go in as given, lower left before upper right, and are not sorted here: -50, -200,
// 1000, 900 becomes [-50 -200 1000 900].
void PDFFontDescriptor::SetFontBBox(double llx, double lly, double urx, double ury)
{
    auto* box = new PDFArray();
    for (double value : {llx, lly, urx, ury})
        box->AddUnchecked(new PDFReal(value));
    SetValue(L"FontBBox", box, L"SetFontBBox");
}

// The array passes to SetValue, so it is deleted if the entry is refused.
void PDFFontDescriptor::SetFontBBox(PDFArray* box)
{
    SetValue(L"FontBBox", box, L"SetFontBBox");
}

void PDFFontDescriptor::SetFontName(const std::wstring& name)
{
    SetValue(L"FontName", new PDFName(name), L"SetFontName");
}

PDFStreamContent* PDFFontDescriptor::SetFontFile2(const PDFBytes& bytes, bool reuse)
{
    // Both checks come before the stream is created, so a refusal leaves the descriptor unchanged.
    CheckEditable(kClass, L"SetFontFile2");
    if (GetDoc() == nullptr)
        throw PDFException(L"Parent doc not set", kNoDocument, kClass, L"SetFontFile2");
    PDFStreamContent* stream =
        StoreFlateStream(*this, L"FontFile2", bytes, reuse, L"Couldn't set FontFile2 value", kClass, L"SetFontFile2");
    // Length1 is the size before compression: a font of 70000 bytes packed into 40000 still gets
    // 70000. The size has to fit into an int32_t.
    stream->SetDictEntry(L"Length1", new PDFInteger(static_cast<int32_t>(bytes.size())), true);
    return stream;
}

} // namespace QelPDFCoreLib
