// A small document and cross-reference table for the object-model tests:
// revisions 0 .. count-1 from the "file", an update revision appended on
// first request, and objects by number.
#pragma once

#include "pdfcore/PDFDoc.h"
#include "pdfcore/PDFException.h"
#include "pdfcore/PDFNull.h"
#include "pdfcore/PDFObj.h"

#include <map>
#include <memory>

namespace QelPDFCoreLib::test {

class TestXRefTable : public XRefTable {
public:
    explicit TestXRefTable(int32_t revisions) : m_nRevisions(revisions) {}

    int32_t GetUpdateRevision() override
    {
        if (!m_bHasUpdate) {
            m_bHasUpdate = true;
            ++m_nRevisions;
        }
        return m_nRevisions - 1;
    }

    int32_t GetAbsoluteRevNum(int32_t revision) override
    {
        int32_t absolute = revision < 0 ? revision + m_nRevisions : revision;
        if (absolute < 0 || absolute >= m_nRevisions)
            throw PDFException(L"RevisionNumber out of bounds", PDFErr::RevisionOutOfBounds, L"XRefTable",
                               L"GetAbsoluteRevNum");
        return absolute;
    }

    int32_t RevisionCount() const { return m_nRevisions; }
    bool HasUpdateRevision() const { return m_bHasUpdate; }

private:
    int32_t m_nRevisions;
    bool m_bHasUpdate = false;
};

class TestDoc : public PDFDoc {
public:
    explicit TestDoc(int32_t revisions = 3) : m_xref(revisions) {}

    XRefTable* GetXRefTable() override { return &m_xref; }
    PDFSecurityHandler* GetSecurityHandler() override { return m_pHandler; }
    // Not owned: the test keeps the handler alive while the document lives.
    void SetSecurityHandler(PDFSecurityHandler* handler) { m_pHandler = handler; }

    PDFObj* GetObject(uint32_t number, int32_t revision, bool decrypt) override
    {
        ++m_nLookups;
        m_nLastRevision = revision;
        m_bLastDecrypt = decrypt;
        auto found = m_objects.find(number);
        return found == m_objects.end() ? &m_null : found->second.get();
    }

    // Stores an indirect object the way the document layer does after reading it.
    PDFObj* Put(uint32_t number, PDFObj* obj, int32_t revision = 0)
    {
        obj->SetObjectNumber(number);
        obj->SetIsDirect(false);
        obj->SetDoc(this);
        obj->ClearDirty();
        obj->SetRevision(revision);
        m_objects[number].reset(obj);
        return obj;
    }

    TestXRefTable& XRef() { return m_xref; }
    int Lookups() const { return m_nLookups; }
    int32_t LastRevision() const { return m_nLastRevision; }
    bool LastDecrypt() const { return m_bLastDecrypt; }

private:
    TestXRefTable m_xref;
    PDFNull m_null;
    std::map<uint32_t, std::unique_ptr<PDFObj>> m_objects;
    int m_nLookups = 0;
    int32_t m_nLastRevision = -99;
    bool m_bLastDecrypt = false;
    PDFSecurityHandler* m_pHandler = nullptr;
};

} // namespace QelPDFCoreLib::test
