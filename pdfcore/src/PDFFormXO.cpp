#include "pdfcore/PDFFormXO.h"

#include "EntryRules.h"
#include "pdfcore/PDFException.h"
#include "pdfcore/PDFName.h"
#include "pdfcore/PDFResolve.h"
#include "pdfcore/PDFSingleTypeArray.h"

namespace QelPDFCoreLib {
namespace {

const wchar_t kClass[] = L"PDFFormXO";

// A single-type real array or any array of `count` numbers.
bool IsNumberArray(const PDFObj* value, PDFDoc* doc, size_t count)
{
    auto* array = dynamic_cast<const PDFArray*>(value);
    if (array == nullptr || array->GetSize() != count)
        return false;
    for (PDFObj* item : array->GetValue())
        if (!rules::IsNumber(item, doc))
            return false;
    return true;
}

} // namespace

PDFFormXO::PDFFormXO(const PDFToken* token) : PDFXObject(token)
{
    if (token == nullptr)
        InitEntries();
}

PDFFormXO::PDFFormXO(const PDFFormXO& other) = default;
PDFFormXO::~PDFFormXO() = default;

PDFFormXO* PDFFormXO::Clone() const
{
    return new PDFFormXO(*this);
}

void PDFFormXO::InitEntries()
{
    // Not the base's entries: an empty Subtype is no form's.
    SetDictEntryUnchecked(L"Type", new PDFName(L"XObject"), true);
    SetDictEntryUnchecked(L"Subtype", new PDFName(L"Form"), true);
    auto* box = new PDFRealArray();
    for (int i = 0; i < 4; ++i)
        box->Add(0.0);
    SetDictEntryUnchecked(L"BBox", box, true);
}

bool PDFFormXO::IsValidEntry(const std::wstring& key, const PDFObj* value) const
{
    if (!PDFXObject::IsValidEntry(key, value))
        return false;
    if (key == L"Subtype")
        return rules::IsNameWithText(value, GetDoc(), L"Form");
    if (key == L"BBox")
        return IsNumberArray(value, GetDoc(), 4);
    if (key == L"Matrix")
        return IsNumberArray(value, GetDoc(), 6);
    if (key == L"Resources")
        return rules::IsDictionary(value, GetDoc());
    return true;
}

bool PDFFormXO::IsValidDict(const PDFDictEntries& entries) const
{
    return rules::HasValidEntriesAndKeys(*this, entries, {L"Subtype", L"BBox"});
}

bool PDFFormXO::IsMandatoryEntry(const std::wstring& key) const
{
    return key == L"Subtype" || key == L"BBox";
}

void PDFFormXO::SetBuilt(const wchar_t* key, PDFObj* value, const wchar_t* method)
{
    if (!isEditable()) {
        delete value;
        throw PDFException(L"Object is not editable", PDFErr::Wrapped, kClass, method);
    }
    try {
        SetDictEntry(key, value, true);
    } catch (const PDFException& e) {
        delete value;
        throw PDFException(std::wstring(L"Can't set ") + key, kClass, method, &e);
    }
}

void PDFFormXO::SetBBox(double llx, double lly, double urx, double ury)
{
    auto* box = new PDFRealArray();
    box->Add(llx).Add(lly).Add(urx).Add(ury);
    SetBuilt(L"BBox", box, L"SetBBox");
}

void PDFFormXO::SetBBox(PDFArray* box)
{
    SetDictEntry(L"BBox", box, true);
}

void PDFFormXO::SetMatrix(double a, double b, double c, double d, double e, double f)
{
    auto* matrix = new PDFRealArray();
    matrix->Add(a).Add(b).Add(c).Add(d).Add(e).Add(f);
    SetBuilt(L"Matrix", matrix, L"SetMatrix");
}

void PDFFormXO::SetMatrix(PDFArray* matrix)
{
    SetDictEntry(L"Matrix", matrix, true);
}

void PDFFormXO::SetFormType(int32_t type)
{
    SetBuilt(L"FormType", new PDFInteger(type), L"SetFormType");
}

void PDFFormXO::SetFormType(PDFObj* type)
{
    SetDictEntry(L"FormType", type, true);
}

void PDFFormXO::SetResources(PDFDictionary* resources)
{
    SetDictEntry(L"Resources", resources, true);
}

PDFDictionary* PDFFormXO::GetResources()
{
    return ResolvePDFObj<PDFDictionary>(GetEntry(L"Resources"), GetDoc());
}

} // namespace QelPDFCoreLib
