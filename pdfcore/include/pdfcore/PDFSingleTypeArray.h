// An array the engine builds itself whose items are all of one class T (not a
// subclass, not a reference to one); Add with a plain value wraps it in a new T.
#pragma once

#include "pdfcore/PDFArray.h"
#include "pdfcore/PDFException.h"
#include "pdfcore/PDFInteger.h"
#include "pdfcore/PDFName.h"
#include "pdfcore/PDFReal.h"

#include <string>
#include <typeinfo>
#include <vector>

namespace QelPDFCoreLib {

template <typename T, typename V>
class PDFSingleTypeArray : public PDFArray {
public:
    PDFSingleTypeArray() = default;
    PDFSingleTypeArray(const PDFSingleTypeArray& other) : PDFArray(other) {}
    ~PDFSingleTypeArray() override = default;

    PDFSingleTypeArray* Clone() const override { return new PDFSingleTypeArray(*this); }

    // Appends a new T holding the value; answers the array for chained calls.
    PDFSingleTypeArray& Add(const V& value)
    {
        CheckEditable(kClass, L"Add");
        Add(static_cast<T*>(new T(value)));
        return *this;
    }

    // Appends an item whose class the caller guarantees.
    void Add(T* item)
    {
        CheckEditable(kClass, L"Add");
        PDFArray::Add(item);
    }

    // A null item is ignored; an item not exactly of class T is refused.
    void Add(PDFObj* item) override
    {
        CheckEditable(kClass, L"Add");
        if (item == nullptr)
            return;
        if (!IsExactly(item))
            throw PDFException(L"obj is not the right type", PDFErr::ResolveFailed, kClass, L"Add");
        Add(static_cast<T*>(item));
    }

    // All or nothing: every item must be a non-null T.
    void SetValue(const std::vector<PDFObj*>& items) override
    {
        CheckEditable(kClass, L"SetValue");
        for (PDFObj* item : items)
            if (item == nullptr || !IsExactly(item))
                throw PDFException(L"value is not single type or right type", PDFErr::ResolveFailed, kClass,
                                   L"SetValue");
        PDFArray::SetValue(items);
    }

private:
    static constexpr const wchar_t* kClass = L"PDFSingleTypeArray";
    static bool IsExactly(const PDFObj* item) { return typeid(*item) == typeid(T); }
};

using PDFIntegerArray = PDFSingleTypeArray<PDFInteger, int32_t>;
using PDFRealArray = PDFSingleTypeArray<PDFReal, double>;
using PDFNameArray = PDFSingleTypeArray<PDFName, std::wstring>;

} // namespace QelPDFCoreLib
