// Typed reads through indirect references. Both templates stop after 20
// references, so circular references in a damaged file end in an error.
#pragma once

#include "pdfcore/PDFDoc.h"
#include "pdfcore/PDFException.h"
#include "pdfcore/PDFNull.h"
#include "pdfcore/PDFReferenceObj.h"
#include "pdfcore/RuntimeTypeName.h"

#include <typeinfo>

namespace QelPDFCoreLib {

constexpr int kMaxResolveDepth = 20;

namespace detail {
[[noreturn]] inline void ResolveFail(const wchar_t* text, int32_t code, const std::type_info& type,
                                     const wchar_t* method)
{
    throw PDFException(text, code, RuntimeTypeName(type), method);
}
inline const wchar_t* CircularText()
{
    return L"Reference resolve max iterations count exceeded. PDF has probably circular references";
}
} // namespace detail

// The object as a T, following references through the document; null for a
// null object or PDFNull. The answer is the object itself or one the
// document owns.
template <typename T>
T* ResolvePDFObj(PDFObj* obj, PDFDoc* doc, int depth = 0, bool decrypt = true)
{
    for (;; ++depth) {
        if (depth > kMaxResolveDepth)
            detail::ResolveFail(detail::CircularText(), PDFErr::ResolveFailed, typeid(T), L"ResolvePDFObj");
        if (obj == nullptr || typeid(*obj) == typeid(PDFNull))
            return nullptr;
        if (T* typed = dynamic_cast<T*>(obj))
            return typed;
        auto* reference = dynamic_cast<PDFReferenceObj*>(obj);
        if (reference == nullptr)
            detail::ResolveFail(L"obj has bad data type", PDFErr::InvalidArgument, typeid(T), L"ResolvePDFObj");
        if (reference->GetValue().GetNumber() == 0)
            detail::ResolveFail(L"Reference to object 0", PDFErr::ResolveFailed, typeid(T), L"ResolvePDFObj");
        if (doc == nullptr)
            detail::ResolveFail(L"doc is NULL", PDFErr::InvalidArgument, typeid(T), L"ResolvePDFObj");
        obj = doc->GetObject(reference->GetValue().GetNumber(), reference->GetRevision(), decrypt);
    }
}

// Whether the object is a T, following references through the document.
template <typename T>
bool IsTypeof(PDFObj* obj, PDFDoc* doc, int depth = 0)
{
    for (;; ++depth) {
        if (depth > kMaxResolveDepth)
            detail::ResolveFail(detail::CircularText(), PDFErr::ResolveFailed, typeid(T), L"IsTypeof");
        if (obj == nullptr || typeid(*obj) == typeid(PDFNull))
            return false;
        if (dynamic_cast<T*>(obj) != nullptr)
            return true;
        auto* reference = dynamic_cast<PDFReferenceObj*>(obj);
        if (reference == nullptr || reference->GetValue().GetNumber() == 0 || doc == nullptr)
            return false;
        obj = doc->GetObject(reference->GetValue().GetNumber(), reference->GetRevision(), true);
    }
}

} // namespace QelPDFCoreLib
