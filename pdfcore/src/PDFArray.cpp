#include "pdfcore/PDFArray.h"

#include "pdfcore/PDFException.h"
#include "pdfcore/PDFInteger.h"
#include "pdfcore/PDFReal.h"
#include "pdfcore/PDFResolve.h"

namespace QelPDFCoreLib {
namespace {
const wchar_t kClass[] = L"PDFArray";
} // namespace

PDFArray::PDFArray() : PDFNonPrimitiveObj(PDF_ARRAY) {}

PDFArray::PDFArray(const PDFArray& other) : PDFNonPrimitiveObj(other)
{
    m_items.reserve(other.m_items.size());
    for (PDFObj* item : other.m_items) {
        PDFObj* copy = item ? item->Clone() : nullptr;
        m_items.push_back(copy);
        if (copy)
            copy->SetParent(this);
    }
}

void PDFArray::FillInstanceViaToken(const PDFToken*) {}

PDFArray::~PDFArray()
{
    for (PDFObj* item : m_items)
        delete item;
}

std::wstring PDFArray::DebugText(int indent, bool continuation) const
{
    std::wstring text = Indent(indent, continuation) + L"[";
    for (size_t i = 0; i < m_items.size(); ++i) {
        if (i > 0)
            text += L" ";
        text += m_items[i] ? m_items[i]->DebugText(0, false) : std::wstring(L"NULL");
    }
    return text + L"]";
}

PDFArray* PDFArray::Clone() const
{
    return new PDFArray(*this);
}

void PDFArray::ClearDirty()
{
    ClearDirtyFlag();
    for (PDFObj* item : m_items)
        if (item)
            item->ClearDirty();
}

void PDFArray::SetDoc(PDFDoc* doc)
{
    CheckEditable(kClass, L"SetDoc");
    PDFObj::SetDoc(doc);
    for (PDFObj* item : m_items)
        if (item)
            item->SetDoc(doc);
}

void PDFArray::SetRevision(int32_t revision)
{
    PDFObj::SetRevision(revision);
    for (PDFObj* item : m_items)
        if (item)
            item->SetRevision(revision);
}

bool PDFArray::IsEqual(const PDFObj* other) const
{
    auto* array = dynamic_cast<const PDFArray*>(other);
    if (array == nullptr || array->m_items.size() != m_items.size())
        return false;
    for (size_t i = 0; i < m_items.size(); ++i) {
        if (m_items[i] ? !m_items[i]->IsEqual(array->m_items[i]) : array->m_items[i] != nullptr)
            return false;
    }
    return true;
}

int PDFArray::CheckConsistency(int32_t revision, uint32_t objectNumber, const PDFObj* parent) const
{
    int count = PDFObj::CheckConsistency(revision, objectNumber, parent);
    for (PDFObj* item : m_items)
        if (item)
            count += item->CheckConsistency(revision, 0, this);
    return count;
}

void PDFArray::Decrypt()
{
    for (PDFObj* item : m_items)
        if (item)
            item->Decrypt();
}

void PDFArray::SetParent(PDFObj* parent)
{
    PDFObj::SetParent(parent);
    for (PDFObj* item : m_items)
        if (item)
            item->SetDoc(GetDoc());
}

PDFBytes PDFArray::Encode(uint32_t& offset, bool encrypt)
{
    CheckEditable(kClass, L"Encode");
    BeginEncode(offset);
    PDFBytes out{'['};
    offset += 1;
    for (size_t i = 0; i < m_items.size(); ++i) {
        if (m_items[i] == nullptr)
            continue;
        PDFBytes item = m_items[i]->Encode(offset, encrypt);
        out.insert(out.end(), item.begin(), item.end());
        if (i + 1 != m_items.size()) {
            out.push_back(' ');
            offset += 1;
        }
    }
    out.push_back(']');
    offset += 1;
    EndEncode(out.size());
    return out;
}

PDFBytes PDFArray::Encode(uint32_t& offset)
{
    return Encode(offset, true);
}

bool PDFArray::ReplaceChildObj(PDFObj* oldItem, PDFObj* newItem)
{
    CheckEditable(kClass, L"ReplaceChildObj");
    bool changed = false;
    for (PDFObj*& item : m_items) {
        if (item == oldItem) {
            item = newItem;
            changed = true;
        }
    }
    if (changed)
        MarkDirty();
    return changed;
}

double PDFArray::GetEntryAsDouble(int64_t index)
{
    if (index < 0 || static_cast<uint64_t>(index) >= m_items.size())
        throw PDFException(L"Index out of bounds", PDFErr::InvalidArgument, kClass, L"GetEntryAsDouble");
    PDFObj* item = m_items[static_cast<size_t>(index)];
    if (IsTypeof<PDFReal>(item, GetDoc()))
        return ResolvePDFObj<PDFReal>(item, GetDoc())->GetValue();
    if (IsTypeof<PDFInteger>(item, GetDoc()))
        return static_cast<double>(ResolvePDFObj<PDFInteger>(item, GetDoc())->GetValue());
    throw PDFException(L"Array entry is not a number", PDFErr::InvalidArgument, kClass, L"GetEntryAsDouble");
}

void PDFArray::AddUnchecked(PDFObj* item)
{
    if (item == nullptr)
        return;
    // Attached first: an item that cannot be attached is not taken over.
    item->SetParent(this);
    item->SetRevision(GetRevision());
    m_items.push_back(item);
    MarkDirty();
}

void PDFArray::SetValue(const std::vector<PDFObj*>& items)
{
    CheckEditable(kClass, L"SetValue");
    // Items that cannot be attached are refused before anything changes.
    for (PDFObj* item : items)
        if (item != nullptr && !item->isEditable())
            throw PDFException(L"PDFObj::SetParent() : Object is not editable.", PDFErr::NotEditable, L"Unknown",
                               L"Unknown");
    for (PDFObj* item : m_items)
        if (item)
            item->SetParent(nullptr);
    m_items = items;
    for (PDFObj* item : m_items)
        if (item)
            item->SetParent(this);
    MarkDirty();
}

size_t PDFArray::GetSize() const
{
    return m_items.size();
}

PDFObj* PDFArray::GetLastEntry() const
{
    return m_items.empty() ? nullptr : m_items.back();
}

void PDFArray::Add(PDFObj* item)
{
    CheckEditable(kClass, L"Add");
    AddUnchecked(item);
}

void PDFArray::Delete(size_t index)
{
    CheckEditable(kClass, L"Delete");
    if (index >= m_items.size())
        return;
    PDFObj* item = m_items[index];
    if (item) {
        item->SetParent(nullptr);
        delete item;
    }
    m_items.erase(m_items.begin() + static_cast<std::ptrdiff_t>(index));
    MarkDirty();
}

bool PDFArray::AllNumbers(size_t count)
{
    if (m_items.size() != count)
        return false;
    for (PDFObj* item : m_items)
        if (!IsTypeof<PDFInteger>(item, GetDoc()) && !IsTypeof<PDFReal>(item, GetDoc()))
            return false;
    return true;
}

bool PDFArray::IsIntegerPairs()
{
    if (m_items.size() < 2 || m_items.size() % 2 != 0)
        return false;
    for (PDFObj* item : m_items)
        if (!IsTypeof<PDFInteger>(item, GetDoc()))
            return false;
    return true;
}

bool PDFArray::IsRectangle()
{
    return AllNumbers(4);
}

bool PDFArray::IsMatrix()
{
    return AllNumbers(6);
}

void PDFArray::Refill(const std::vector<double>& values, const wchar_t* method)
{
    CheckEditable(kClass, method);
    while (!m_items.empty())
        Delete(0);
    for (double value : values)
        Add(new PDFReal(value));
}

void PDFArray::RectSet(double llx, double lly, double urx, double ury)
{
    Refill({llx, lly, urx, ury}, L"RectSet");
}

void PDFArray::MatrixSet(double a, double b, double c, double d, double e, double f)
{
    Refill({a, b, c, d, e, f}, L"MatrixSet");
}

double PDFArray::RectGet(int64_t index, const wchar_t* method)
{
    if (!IsRectangle())
        throw PDFException(L"PDFArray is not a rectangle", PDFErr::InvalidArgument, kClass, method);
    return GetEntryAsDouble(index);
}

double PDFArray::MatrixGet(int64_t index, const wchar_t* method)
{
    if (!IsMatrix())
        throw PDFException(L"PDFArray is not a matrix", PDFErr::InvalidArgument, kClass, method);
    return GetEntryAsDouble(index);
}

double PDFArray::RectGetLLX() { return RectGet(0, L"RectGetLLX"); }
double PDFArray::RectGetLLY() { return RectGet(1, L"RectGetLLY"); }
double PDFArray::RectGetURX() { return RectGet(2, L"RectGetURX"); }
double PDFArray::RectGetURY() { return RectGet(3, L"RectGetURY"); }
double PDFArray::MatrixGetA() { return MatrixGet(0, L"MatrixGetA"); }
double PDFArray::MatrixGetB() { return MatrixGet(1, L"MatrixGetB"); }
double PDFArray::MatrixGetC() { return MatrixGet(2, L"MatrixGetC"); }
double PDFArray::MatrixGetD() { return MatrixGet(3, L"MatrixGetD"); }
double PDFArray::MatrixGetE() { return MatrixGet(4, L"MatrixGetE"); }
double PDFArray::MatrixGetF() { return MatrixGet(5, L"MatrixGetF"); }

} // namespace QelPDFCoreLib
