// Where every object lives in every revision of a file, and the owner of the
// objects loaded from it. Revisions count from 0 (the oldest); a negative
// revision counts back from the end (-1 is the newest). The update revision,
// once made, is the newest and the only one whose objects may change.
#pragma once

#include "pdfcore/PDFDictionary.h"

#include <cstdint>
#include <map>
#include <memory>
#include <vector>

namespace QelPDFCoreLib {

class PDFDoc;

struct XRefRecord {
    uint32_t offset = 0;
    uint32_t generation = 0;
    bool free = false;
    bool inObjectStream = false;
    uint32_t objectStreamNumber = 0;
    uint32_t indexInObjectStream = 0;
    // The revision whose cross-reference data defined this version.
    int32_t definitionRevision = -1;
    // The loaded object, owned by the record.
    std::unique_ptr<PDFObj> object;
    // Corrected from the object header found at the offset.
    bool repaired = false;

    XRefRecord() = default;
    // A copy holds a clone of the loaded object.
    XRefRecord(const XRefRecord& other);
    XRefRecord& operator=(const XRefRecord& other);
    XRefRecord(XRefRecord&&) = default;
    XRefRecord& operator=(XRefRecord&&) = default;
};

using XRefRecords = std::map<uint32_t, XRefRecord>;

class XRefTable {
public:
    XRefTable();
    ~XRefTable();
    XRefTable(const XRefTable&) = delete;
    XRefTable& operator=(const XRefTable&) = delete;

    void SetDoc(PDFDoc* doc) { m_pDoc = doc; }
    PDFDoc* GetDoc() const { return m_pDoc; }

    // Revisions.
    void AddRevisionAtFront();
    int32_t AddUpdateRevision();
    int32_t GetUpdateRevision();
    void EnsureUpdateRevision();
    // Stamps every record with the revision that holds it; the revision count.
    int32_t NumberRevisions();
    int32_t GetRevisionsCount(bool excludeUpdate) const;
    // PDFException 63 "RevisionNumber out of bounds" outside the table.
    int32_t GetAbsoluteRevNum(int32_t revision) const;
    const XRefRecords& GetRevisionRecords(int32_t revision) const;

    // Records.
    bool XRefRecordExists(uint32_t objectNumber, int32_t revision);
    // The record of the number in the revision; with searchEarlier a record
    // of an earlier revision is copied into it first. Null when none.
    XRefRecord* GetXRefRecord(uint32_t objectNumber, int32_t revision, bool searchEarlier);
    // The first record listed for a number in a revision wins; a repaired
    // record replaces it unless it contradicts an in-use record.
    void AddXRefData(uint32_t objectNumber, const XRefRecord& record, int32_t revision);
    // Registers a new object in the update revision under the next free
    // number and answers that number; the table owns the object. Past the
    // highest number a file may use, PDFException 2 "Object number out of
    // range", and the caller keeps the object.
    uint32_t AddNewObject(PDFObj* object);
    // Takes the object out of the update revision; the caller owns it again.
    size_t RemoveObject(PDFObj* object);
    uint32_t GetLastObjNum(int32_t revision);
    uint32_t GetObjNumsCount(int32_t revision);
    // Whether the numbers listed cover 0 to the highest; with fillGaps the
    // missing ones become free records of the last revision. Filling fails
    // with PDFException 2 "Object number out of range", before anything is
    // filled, when the highest number is above what a file may use or the
    // gaps are more than the cross-reference data lists numbers (and more
    // than kGapAllowance): a few entries naming a high number must not make
    // millions of records.
    bool CheckObjectNumbers(bool fillGaps);
    // Gaps that are filled however few numbers are listed.
    static constexpr uint64_t kGapAllowance = 4096;

    // Per-revision values.
    uint32_t GetRootObjNum(int32_t revision);
    void SetRootObjNum(int32_t revision, uint32_t objectNumber);
    void SetInfoObjNum(int32_t revision, uint32_t objectNumber);
    uint32_t GetOffset(int32_t revision);
    void SetOffset(int32_t revision, uint32_t offset);
    const PDFDictEntries& GetTrailerContent(int32_t revision);
    // Takes over the values; values of the old content not among them are freed.
    void SetTrailerContent(int32_t revision, const PDFDictEntries& entries);
    uint32_t FindLastRootObjNum(int32_t revision);
    uint32_t FindLastInfoObjNum(int32_t revision);
    const PDFDictEntries& FindLastTrailerContent(int32_t revision);
    // The revision that defined the version current in the given one; -1 none.
    int32_t FindNotBeforeRevision(uint32_t objectNumber, int32_t revision);
    // The last revision in which that version stays current; -1 up to the newest.
    int32_t FindNotAfterRevision(uint32_t objectNumber, int32_t revision);

    // The highest object number a file may use.
    static constexpr uint32_t kMaxObjectNumber = 8388607;

private:
    struct Revision;

    int32_t Absolute(int32_t revision, const wchar_t* method) const;
    Revision& At(int32_t absolute) const { return *m_revisions[static_cast<size_t>(absolute)]; }
    bool Holds(int32_t absolute, uint32_t objectNumber) const;
    void CopyXRefRecord(int32_t from, int32_t to, uint32_t objectNumber);

    std::vector<std::unique_ptr<Revision>> m_revisions;
    int32_t m_nUpdateRevision = -1;
    PDFDoc* m_pDoc = nullptr;
};

} // namespace QelPDFCoreLib
