// The array object: owned items in order (null entries allowed), written
// separated by single spaces, with typed reads that take integers and reals
// alike and the rectangle and matrix shapes.
#pragma once

#include "pdfcore/PDFObj.h"

#include <cstddef>
#include <vector>

namespace QelPDFCoreLib {

class PDFArray : public PDFNonPrimitiveObj {
public:
    PDFArray();
    PDFArray(const PDFArray& other);
    using PDFObj::Encode;

    void FillInstanceViaToken(const PDFToken* token) override;
    ~PDFArray() override;
    std::wstring DebugText(int indent, bool continuation) const override;
    PDFArray* Clone() const override;
    void ClearDirty() override;
    void SetDoc(PDFDoc* doc) override;
    void SetRevision(int32_t revision) override;
    bool IsEqual(const PDFObj* other) const override;
    int CheckConsistency(int32_t revision, uint32_t objectNumber, const PDFObj* parent) const override;
    void Decrypt() override;
    void SetParent(PDFObj* parent) override;
    PDFBytes Encode(uint32_t& offset, bool encrypt) override;
    PDFBytes Encode(uint32_t& offset) override;
    virtual bool ReplaceChildObj(PDFObj* oldItem, PDFObj* newItem);
    virtual double GetEntryAsDouble(int64_t index);
    // The parser's append: no editable check; a null item is ignored.
    virtual void AddUnchecked(PDFObj* item);
    // Takes over the given items; the previous ones are detached, not deleted.
    virtual void SetValue(const std::vector<PDFObj*>& items);
    virtual size_t GetSize() const;
    virtual PDFObj* GetLastEntry() const;
    virtual void Add(PDFObj* item);
    virtual bool IsRectangle();
    virtual void RectSet(double llx, double lly, double urx, double ury);
    virtual double RectGetLLX();
    virtual double RectGetLLY();
    virtual double RectGetURX();
    virtual double RectGetURY();
    virtual bool IsMatrix();
    virtual void MatrixSet(double a, double b, double c, double d, double e, double f);
    virtual double MatrixGetA();
    virtual double MatrixGetB();
    virtual double MatrixGetC();
    virtual double MatrixGetD();
    virtual double MatrixGetE();
    virtual double MatrixGetF();

    // The same item objects; the copy owns none of them.
    std::vector<PDFObj*> GetValue() const { return m_items; }
    // Deletes the item; an index at or past the end does nothing.
    void Delete(size_t index);
    bool IsIntegerPairs();

private:
    bool AllNumbers(size_t count);
    double RectGet(int64_t index, const wchar_t* method);
    double MatrixGet(int64_t index, const wchar_t* method);
    void Refill(const std::vector<double>& values, const wchar_t* method);

    std::vector<PDFObj*> m_items;
};

} // namespace QelPDFCoreLib
