// A small document for the object-model tests: a cross-reference table with
// revisions 0 .. count-1 from the "file" (the update revision is appended on
// first request), and objects by number, then those new in the newest revision.
#pragma once

#include "pdfcore/PDFDoc.h"
#include "pdfcore/PDFException.h"
#include "pdfcore/PDFNull.h"
#include "pdfcore/PDFObj.h"
#include "pdfcore/XRefTable.h"

#include <map>
#include <memory>

namespace QelPDFCoreLib::test {

class TestDoc : public PDFDoc {
public:
    explicit TestDoc(int32_t revisions = 3)
    {
        for (int32_t i = 0; i < revisions; ++i)
            m_xref.AddRevisionAtFront();
        m_xref.SetDoc(this);
    }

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
        if (found != m_objects.end())
            return found->second.get();
        // Objects registered as new in the newest revision.
        if (m_xref.GetRevisionsCount(false) > 0)
            if (XRefRecord* record = m_xref.GetXRefRecord(number, -1, false); record && record->object)
                return record->object.get();
        return &m_null;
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

    // Registers a new indirect object in the update revision, as the
    // document layer does for objects it writes; the table owns it.
    template <typename T>
    T* AddNew(T* obj)
    {
        obj->SetDoc(this);
        obj->SetIsDirect(false);
        m_xref.AddNewObject(obj);
        return obj;
    }

    XRefTable& XRef() { return m_xref; }
    int Lookups() const { return m_nLookups; }
    int32_t LastRevision() const { return m_nLastRevision; }
    bool LastDecrypt() const { return m_bLastDecrypt; }

private:
    XRefTable m_xref;
    PDFNull m_null;
    std::map<uint32_t, std::unique_ptr<PDFObj>> m_objects;
    int m_nLookups = 0;
    int32_t m_nLastRevision = -99;
    bool m_bLastDecrypt = false;
    PDFSecurityHandler* m_pHandler = nullptr;
};

} // namespace QelPDFCoreLib::test
