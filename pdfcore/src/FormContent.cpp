#include "FormContent.h"

#include "pdfcore/PDFException.h"
#include "pdfcore/PDFReferenceObj.h"
#include "pdfcore/PDFResolve.h"

#include <sstream>

namespace QelPDFCoreLib {
namespace {

PDFDictionary* SubDictionary(PDFDictionary& owner, const std::wstring& key)
{
    if (PDFDictionary* found = ResolvePDFObj<PDFDictionary>(owner.GetEntry(key), owner.GetDoc()))
        return found;
    auto* created = new PDFDictionary();
    owner.SetDictEntry(key, created, true);
    return created;
}

} // namespace

void AddFormResource(PDFStreamContent& form, const std::wstring& category, const std::wstring& name,
                     const PDFObj* target, const wchar_t* takenText, const wchar_t* className,
                     const wchar_t* method)
{
    PDFDictionary* resources = SubDictionary(form, L"Resources");
    PDFDictionary* named = SubDictionary(*resources, category);
    if (named->GetEntry(name) != nullptr)
        throw PDFException(takenText, PDFErr::InvalidArgument, className, method);
    named->SetDictEntry(name, CreateDirect(target), true);
}

void AppendFormContent(PDFStreamContent& form, const std::wstring& text)
{
    PDFBytes content = form.GetDecodedData(form.GetDoc());
    if (!content.empty())
        content.push_back('\n');
    const PDFBytes bytes = WideToByteString(text);
    content.insert(content.end(), bytes.begin(), bytes.end());
    form.SetDecodedData(content, form.GetDoc());
}

std::wstring OperatorNumber(double value)
{
    std::wostringstream out;
    out.precision(5);
    out << value;
    return out.str();
}

} // namespace QelPDFCoreLib
