/*
 * Represents a reference to an indirect object by its object and generation number, without
 * touching the object itself. It is built from numbers, from a token or, through CreateDirect,
 * from an existing indirect object, and Encode writes it back in PDF syntax.
 */
#include "pdfcore/PDFReferenceObj.h"

#include "pdfcore/PDFException.h"
#include "pdfcore/PDFToken.h"

namespace QelPDFCoreLib {

PDFReferenceObj::PDFReferenceObj(uint32_t number, uint32_t generation) : PDFObj(PDF_REFERENCE)
{
    // Goes through SetValue and so marks the object as changed, whereas the token constructor
    // stores the id directly and does not.
    SetValue(PDFObjectId(number, generation));
}

PDFReferenceObj::PDFReferenceObj(const PDFToken* token) : PDFObj(PDF_REFERENCE)
{
    if (token)
        FillInstanceViaToken(token);
}

void PDFReferenceObj::FillInstanceViaToken(const PDFToken* token)
{
    if (token == nullptr)
        throw PDFException(L"token is NULL", PDFErr::NullToken, L"Unknown", L"Unknown");
    if (!token->Is(PDFTokenKind::REFERENCE))
        throw PDFException(L"Not valid ReferenceObj token", PDFErr::BadReferenceToken, L"Unknown", L"Unknown");
    m_id = token->GetObjectId();
}

std::wstring PDFReferenceObj::DebugText(int indent, bool continuation) const
{
    return Indent(indent, continuation) + m_id.DebugText();
}

PDFReferenceObj* PDFReferenceObj::Clone() const
{
    return new PDFReferenceObj(*this);
}

bool PDFReferenceObj::IsEqual(const PDFObj* other) const
{
    // Both numbers must match, and the target is not followed: a reference to an object holding 5
    // is not equal to the integer 5.
    auto* reference = dynamic_cast<const PDFReferenceObj*>(other);
    return reference != nullptr && reference->m_id.GetGeneration() == m_id.GetGeneration()
        && reference->m_id.GetNumber() == m_id.GetNumber();
}

void PDFReferenceObj::SetValue(const PDFObjectId& id)
{
    CheckEditable(L"PDFReferenceObj::SetValue() : Object is not editable.");
    m_id = id;
    MarkDirty();
}

PDFBytes PDFReferenceObj::Encode(uint32_t& offset)
{
    CheckEditable(L"PDFReferenceObj::Encode() : Object is not editable.");
    // Object 12 of generation 0 is written as "12 0 R".
    std::string text = std::to_string(m_id.GetNumber()) + " " + std::to_string(m_id.GetGeneration()) + " R";
    return FinishEncode(offset, PDFBytes(text.begin(), text.end()));
}

PDFReferenceObj* CreateDirect(const PDFObj* obj)
{
    if (obj == nullptr)
        throw PDFException(L"CreateDirect: obj is null", PDFErr::NullArgument, L"Unknown", L"Unknown");
    // A direct object sits inside its container and has no number of its own that a reference
    // could name.
    if (obj->IsDirect())
        throw PDFException(L"CreateDirect: can't create PDFReferenceObj for direct object", PDFErr::DirectReference,
                           L"Unknown", L"Unknown");
    return new PDFReferenceObj(obj->GetObjectNumber(), obj->GetGenerationNumber());
}

} // namespace QelPDFCoreLib
