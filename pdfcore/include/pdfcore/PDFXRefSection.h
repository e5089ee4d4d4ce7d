// The cross-reference section of one revision: offset, generation and
// free/in-use record per object number, written as a classic "xref" section
// or as the data and Index of a cross-reference stream.
#pragma once

#include "pdfcore/PDFObj.h"

#include <cstdint>
#include <map>

namespace QelPDFCoreLib {

class PDFArray;

struct XRefEntry {
    int32_t offset = 0;
    int32_t generation = 0;
    bool free = false;
};

using XRefEntries = std::map<uint32_t, XRefEntry>;

class PDFXRefSection : public PDFObj {
public:
    PDFXRefSection() : PDFObj(PDF_XREF_SECTION) {}
    using PDFObj::Encode;

    void FillInstanceViaToken(const PDFToken* token) override;
    std::wstring DebugText(int indent, bool continuation) const override;
    PDFXRefSection* Clone() const override;
    // The classic section text; advances the position by its length.
    PDFBytes Encode(uint32_t& position) override;

    // Stores the record under the number, replacing an earlier one.
    void Add(uint32_t objectNumber, const XRefEntry& entry);
    // The parser's Add: no editable check.
    void AddUnchecked(uint32_t objectNumber, const XRefEntry& entry);
    XRefEntries GetRecords() const { return m_records; }

    // Nine bytes per record: type (0 free, 1 in use), offset and generation
    // as four bytes big-endian each (field widths 1 4 4).
    PDFBytes EncodeAsStreamData() const;
    // First number and count of each run of consecutive numbers; [0 0] when
    // empty. Owned by the caller.
    PDFArray* GetIndexArray() const;

private:
    XRefEntries m_records;
};

} // namespace QelPDFCoreLib
