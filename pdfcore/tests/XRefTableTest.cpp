// The cross-reference table: revision numbers, records and their copies into
// later revisions, the ranges in which a version of an object is current.
#include "PDFFailure.h"
#include "TestDoc.h"

#include "pdfcore/PDFInteger.h"
#include "pdfcore/PDFName.h"
#include "pdfcore/XRefTable.h"

#include <gtest/gtest.h>

#include <memory>

using namespace QelPDFCoreLib;
using namespace QelPDFCoreLib::test;

namespace {

// The tests drive an XRefTable built in memory, with no PDF parsed. InUse makes a record with just
// an offset and a generation, and Load turns lists of object numbers into numbered revisions. Each
// test then queries the table by revision index, where a negative index counts back from the
// newest. Tests that need objects bound to a document borrow the table of a TestDoc. Refused calls
// run inside FailureOf, and several tests then check that the refusal left the table as it was.
XRefRecord InUse(uint32_t offset, uint32_t generation = 0)
{
    XRefRecord record;
    record.offset = offset;
    record.generation = generation;
    return record;
}

// A table as the loader leaves it: revisions prepended oldest last, the
// listed numbers of each revision, then numbered.
void Load(XRefTable& table, const std::vector<std::vector<uint32_t>>& revisions)
{
    // All revisions are prepended before the first record goes in: a later prepend would shift the
    // indexes that AddXRefData is given below.
    for (size_t i = 0; i < revisions.size(); ++i)
        table.AddRevisionAtFront();
    // The offset tells where a record came from: object 5 gets offset 5 in revision 0 and would
    // get 105 in revision 1.
    for (size_t r = 0; r < revisions.size(); ++r)
        for (uint32_t number : revisions[r])
            table.AddXRefData(number, InUse(100 * static_cast<uint32_t>(r) + number), static_cast<int32_t>(r));
    table.NumberRevisions();
}

TEST(XRefTableRevisions, NegativeNumbersCountFromTheEnd)
{
    XRefTable table;
    Load(table, {{1}, {2}, {3}});
    // With three revisions, -1 is 3 - 1 = 2 and -3 is 3 - 3 = 0, so 3 and -4 are the first values
    // outside at either end.
    EXPECT_EQ(table.GetAbsoluteRevNum(-1), 2);
    EXPECT_EQ(table.GetAbsoluteRevNum(-3), 0);
    for (int32_t outside : {3, -4}) {
        PDFFailure failure = FailureOf([&] { table.GetAbsoluteRevNum(outside); });
        EXPECT_EQ(failure.code, 63) << outside;
        EXPECT_EQ(failure.text, L"RevisionNumber out of bounds");
    }
    // Called through another method, the same failure arrives wrapped: the outer code is 6, the
    // text is kept, the source names the method that was called, and 63 moves to the inner code.
    PDFFailure wrapped = FailureOf([&] { table.GetRootObjNum(3); });
    EXPECT_EQ(wrapped.code, 6);
    EXPECT_EQ(wrapped.text, L"RevisionNumber out of bounds");
    EXPECT_EQ(wrapped.sourceClass, L"XRefTable");
    EXPECT_EQ(wrapped.sourceMethod, L"GetRootObjNum");
    EXPECT_EQ(wrapped.innerCode, 63);
    EXPECT_EQ(FailureOf([&] { table.FindNotAfterRevision(1, 9); }).sourceMethod, L"FindNotAfterRevision");
    EXPECT_EQ(FailureOf([&] { table.AddXRefData(1, InUse(1), -9); }).sourceMethod, L"AddXRefData");

    // The order of these calls matters. The first GetUpdateRevision appends a revision with index
    // 3; after that the count with true still leaves it out (3) and the count with false includes
    // it (4).
    EXPECT_EQ(table.GetRevisionsCount(true), 3);
    EXPECT_EQ(table.GetUpdateRevision(), 3);
    EXPECT_EQ(table.GetRevisionsCount(true), 3);
    EXPECT_EQ(table.GetRevisionsCount(false), 4);
    EXPECT_EQ(table.GetUpdateRevision(), 3) << "made once";
}

TEST(XRefTableRevisions, PerRevisionValuesFallBackToEarlierOnes)
{
    XRefTable table;
    Load(table, {{1}, {2}, {3}});
    // Each value is set in one revision only, so a result shows whether a method looked at that
    // revision alone (Get) or searched back through older ones (FindLast).
    table.SetRootObjNum(0, 6);
    table.SetInfoObjNum(1, 8);
    table.SetOffset(2, 999);
    PDFDictEntries trailer;
    trailer[L"Size"] = new PDFInteger(4);
    table.SetTrailerContent(1, trailer);
    EXPECT_EQ(table.GetRootObjNum(2), 0u);
    EXPECT_EQ(table.FindLastRootObjNum(-1), 6u);
    EXPECT_EQ(table.FindLastInfoObjNum(-1), 8u);
    // The search only goes back: the number set in revision 1 is not seen from revision 0, and 0
    // means that none was found.
    EXPECT_EQ(table.FindLastInfoObjNum(0), 0u);
    EXPECT_EQ(table.GetOffset(-1), 999u);
    EXPECT_EQ(table.FindLastTrailerContent(2).size(), 1u);
    EXPECT_TRUE(table.FindLastTrailerContent(0).empty());
    // Asked after the search from revision 2 succeeded, this also shows that a FindLast call does
    // not store what it finds in the revision asked.
    EXPECT_TRUE(table.GetTrailerContent(2).empty());
}

TEST(XRefTableRecords, EarlierRecordsAreCopiedIntoTheRevisionAsked)
{
    XRefTable table;
    Load(table, {{5}, {6}});
    // The plain lookup has to come first: the copying call below leaves a record for object 5 in
    // revision 1, and from then on a plain lookup would find it.
    EXPECT_EQ(table.GetXRefRecord(5, -1, false), nullptr);
    XRefRecord* copy = table.GetXRefRecord(5, -1, true);
    ASSERT_NE(copy, nullptr);
    EXPECT_EQ(copy->offset, 5u);
    EXPECT_EQ(copy->definitionRevision, 0) << "a copy into a file revision keeps its origin";
    EXPECT_TRUE(table.XRefRecordExists(5, 1));
    // Object 7 is listed in no revision, so there is nothing to copy and the answer is null even
    // when a copy is asked for.
    EXPECT_EQ(table.GetXRefRecord(7, -1, true), nullptr);
}

TEST(XRefTableRecords, FetchingIntoTheUpdateRevisionClonesTheObject)
{
    TestDoc doc(0);
    XRefTable& table = doc.XRef();
    Load(table, {{5}, {}});
    // This object takes the place of one read from revision 0. The record owns it after reset, and
    // the raw pointer stays usable for the comparisons below because that record keeps it.
    auto* loaded = new PDFInteger(41);
    loaded->SetObjectNumber(5);
    loaded->SetIsDirect(false);
    loaded->SetDoc(&doc);
    loaded->SetRevision(0);
    table.GetXRefRecord(5, 0, false)->object.reset(loaded);

    // The update revision has to exist before the fetch. It makes -1 mean index 2; without it -1
    // would be file revision 1, and the copy would keep definition revision 0 as in the test
    // above.
    const int32_t update = table.GetUpdateRevision();
    XRefRecord* copy = table.GetXRefRecord(5, -1, true);
    ASSERT_NE(copy, nullptr);
    EXPECT_EQ(copy->definitionRevision, update);
    ASSERT_NE(copy->object, nullptr);
    EXPECT_NE(copy->object.get(), loaded);
    EXPECT_EQ(copy->object->GetRevision(), update);
    EXPECT_TRUE(copy->object->isEditable());
    // Writing 42 into the clone while the loaded object still reads 41 proves that the two share
    // no value.
    static_cast<PDFInteger*>(copy->object.get())->SetValue(42);
    EXPECT_EQ(loaded->GetValue(), 41) << "the older revision keeps the object as read";
    EXPECT_FALSE(loaded->isEditable());
    EXPECT_EQ(table.GetXRefRecord(5, 0, false)->object.get(), loaded);
}

TEST(XRefTableRecords, FirstListedWinsAndRepairsMustAgree)
{
    XRefTable table;
    table.AddRevisionAtFront();
    table.AddXRefData(3, InUse(10), 0);
    // A second ordinary record for the same number is dropped without an error, so offset 10 stays
    // and 20 is lost.
    table.AddXRefData(3, InUse(20), 0);
    EXPECT_EQ(table.GetXRefRecord(3, 0, false)->offset, 10u);

    // A repaired record is held to more than an ordinary one: offset 30 contradicts the 10 already
    // listed, so the call fails and the listed record stays unchanged.
    XRefRecord repaired = InUse(30);
    repaired.repaired = true;
    PDFFailure failure = FailureOf([&] { table.AddXRefData(3, repaired, 0); });
    EXPECT_EQ(failure.code, 2);
    EXPECT_EQ(failure.text, L"Cross-reference table is inconsistent");
    EXPECT_EQ(table.GetXRefRecord(3, 0, false)->offset, 10u);

    // With the same offset the repair agrees, and the record already in the table is marked as
    // repaired.
    XRefRecord same = InUse(10);
    same.repaired = true;
    table.AddXRefData(3, same, 0);
    EXPECT_TRUE(table.GetXRefRecord(3, 0, false)->repaired);

    XRefRecord freeRecord;
    freeRecord.free = true;
    table.AddXRefData(4, freeRecord, 0);
    table.AddXRefData(4, repaired, 0);
    EXPECT_EQ(table.GetXRefRecord(4, 0, false)->offset, 30u) << "a repair overrides a free record";
}

TEST(XRefTableRecords, VersionRanges)
{
    XRefTable table;
    // FindNotBeforeRevision gives the revision where the version current at the given one began.
    // FindNotAfterRevision gives the last revision in which it is still current: object 7 is
    // redefined in revision 1, so its first version ends at 0. There, -1 means that no later
    // version follows.
    Load(table, {{7}, {7}});
    EXPECT_EQ(table.FindNotBeforeRevision(7, 1), 1);
    EXPECT_EQ(table.FindNotBeforeRevision(7, 0), 0);
    EXPECT_EQ(table.FindNotAfterRevision(7, 0), 0);
    EXPECT_EQ(table.FindNotAfterRevision(7, 1), -1);

    XRefTable once;
    Load(once, {{7}, {8}, {9}});
    EXPECT_EQ(once.FindNotBeforeRevision(7, 2), 0);
    // Here -1 has another meaning: object 1 has no version at or before revision 2.
    EXPECT_EQ(once.FindNotBeforeRevision(1, 2), -1);
    EXPECT_EQ(once.FindNotAfterRevision(7, 0), -1);
    // The copy puts a record for object 7 into revision 2, but its definition revision is still 0.
    // A search that counted every record would end the range at 1.
    once.GetXRefRecord(7, 2, true);
    EXPECT_EQ(once.FindNotAfterRevision(7, 0), -1) << "a copied record is no new version";
}

TEST(XRefTableNumbers, CountsAndGapFill)
{
    XRefTable empty;
    // A table without revisions answers -1 with 0 instead of refusing it as out of bounds.
    EXPECT_EQ(empty.GetLastObjNum(-1), 0u);
    EXPECT_TRUE(empty.CheckObjectNumbers(true));

    XRefTable table;
    Load(table, {{0, 1}, {3}});
    // Both the highest number and the count take in the older revisions: up to the last one, the
    // numbers 0, 1 and 3 make a count of 3.
    EXPECT_EQ(table.GetLastObjNum(0), 1u);
    EXPECT_EQ(table.GetLastObjNum(-1), 3u);
    EXPECT_EQ(table.GetObjNumsCount(-1), 3u);
    EXPECT_TRUE(table.CheckObjectNumbers(false)) << "three numbers listed, highest 3: number 0 counts too";
    EXPECT_FALSE(table.XRefRecordExists(2, 1));
    EXPECT_TRUE(table.CheckObjectNumbers(true));
    // The missing number 2 gets a free record in the newest revision only, so revision 0 stays as
    // listed. Its definition revision is -1 because no revision of the file defines it.
    XRefRecord* gap = table.GetXRefRecord(2, 1, false);
    ASSERT_NE(gap, nullptr);
    EXPECT_TRUE(gap->free);
    EXPECT_TRUE(gap->repaired);
    EXPECT_EQ(gap->generation, 65535u);
    EXPECT_EQ(gap->definitionRevision, -1);
    EXPECT_FALSE(table.XRefRecordExists(2, 0));
}

TEST(XRefTableNumbers, AnObjectNumberNoFileMayUseIsRefused)
{
    XRefTable table;
    Load(table, {{0, 1, XRefTable::kMaxObjectNumber + 1}});
    PDFFailure failure = FailureOf([&] { table.CheckObjectNumbers(true); });
    EXPECT_EQ(failure.code, 2);
    // The three records are 0, 1 and the number past the limit, so the refusal came before the
    // first gap was filled.
    EXPECT_EQ(table.GetRevisionRecords(0).size(), 3u) << "nothing was filled";
    EXPECT_FALSE(table.CheckObjectNumbers(false)) << "without filling nothing is refused";

    XRefTable sparse;
    Load(sparse, {{0, 1000}});
    // The result describes the table as it was found: two numbers were listed against a highest of
    // 1000. The call still fills the 999 gaps, which makes 1001 records.
    EXPECT_FALSE(sparse.CheckObjectNumbers(true));
    EXPECT_EQ(sparse.GetRevisionRecords(0).size(), 1001u);
}

// The numbers listed, 0 to count - 1, and a last one.
std::vector<uint32_t> Listed(uint32_t count, uint32_t last)
{
    std::vector<uint32_t> numbers;
    for (uint32_t number = 0; number < count; ++number)
        numbers.push_back(number);
    // The last number must be at least count, since the test below takes the final element as the
    // highest number and the listed numbers as distinct.
    numbers.push_back(last);
    return numbers;
}

TEST(XRefTableNumbers, TheGapFillStaysWithinWhatTheCrossReferenceDataLists)
{
    const auto allowance = static_cast<uint32_t>(XRefTable::kGapAllowance);
    // The limit on gaps is the larger of the allowance and the count of listed numbers. Listed(2,
    // allowance + 2) lacks 2 to allowance + 1, exactly the allowance. With A for the allowance,
    // Listed(2A - 1, 4A - 1) lists 2A numbers and lacks 2A - 1 to 4A - 2, which is 2A gaps; a last
    // number of 4A adds one too many.
    struct {
        const char* name;
        std::vector<uint32_t> numbers;
        bool filled;
    } cases[] = {
        {"the highest number a file may use", {0, 1, XRefTable::kMaxObjectNumber}, false},
        {"as many gaps as the allowance", Listed(2, allowance + 2), true},
        {"one gap more than the allowance", Listed(2, allowance + 3), false},
        {"as many gaps as numbers listed", Listed(2 * allowance - 1, 4 * allowance - 1), true},
        {"one gap more than numbers listed", Listed(2 * allowance - 1, 4 * allowance), false},
        {"no gap", {0, 1, 2}, true},
    };
    for (const auto& c : cases) {
        XRefTable table;
        Load(table, {c.numbers});
        const size_t highest = c.numbers.back();
        if (c.filled) {
            table.CheckObjectNumbers(true);
            EXPECT_EQ(table.GetRevisionRecords(0).size(), highest + 1) << c.name;
            continue;
        }
        PDFFailure failure = FailureOf([&] { table.CheckObjectNumbers(true); });
        EXPECT_EQ(failure.code, 2) << c.name;
        EXPECT_EQ(failure.text, L"Object number out of range") << c.name;
        EXPECT_EQ(table.GetRevisionRecords(0).size(), c.numbers.size()) << "nothing was filled: " << c.name;
    }
}

TEST(XRefTableObjects, NoNewObjectPastTheHighestNumberAFileMayUse)
{
    TestDoc doc(0);
    XRefTable& table = doc.XRef();
    // The next number is then exactly kMaxObjectNumber, the last one that is accepted.
    Load(table, {{0, XRefTable::kMaxObjectNumber - 1}});
    auto* last = new PDFName(L"Last");
    last->SetIsDirect(false);
    EXPECT_EQ(table.AddNewObject(last), XRefTable::kMaxObjectNumber);

    // From 4294967295 the next number would wrap to 0 in 32 bits, so a limit check made only on
    // the sum would let it pass.
    for (uint32_t highest : {XRefTable::kMaxObjectNumber, uint32_t{4294967295u}}) {
        XRefTable full;
        Load(full, {{0, highest}});
        // This object can live on the stack because a refused call does not take ownership; an
        // accepted object has to come from new.
        PDFName refused(L"Refused");
        refused.SetIsDirect(false);
        PDFFailure failure = FailureOf([&] { full.AddNewObject(&refused); });
        EXPECT_EQ(failure.code, 2) << highest;
        EXPECT_EQ(failure.text, L"Object number out of range") << highest;
        EXPECT_EQ(full.GetRevisionsCount(false), 1) << "no update revision was made: " << highest;
        EXPECT_EQ(refused.GetObjectNumber(), 0u) << highest;
    }
}

TEST(XRefTableObjects, NewObjectsTakeTheNextNumber)
{
    TestDoc doc(0);
    XRefTable& table = doc.XRef();
    Load(table, {{0, 41}});
    auto* name = new PDFName(L"New");
    name->SetIsDirect(false);
    // The flag is cleared first so that the IsDirty check below proves that AddNewObject set it.
    name->ClearDirty();
    EXPECT_EQ(table.AddNewObject(name), 42u);
    const int32_t update = table.GetUpdateRevision();
    EXPECT_EQ(name->GetObjectNumber(), 42u);
    EXPECT_EQ(name->GetGenerationNumber(), 0u);
    EXPECT_EQ(name->GetRevision(), update);
    EXPECT_TRUE(name->IsDirty());
    EXPECT_TRUE(name->isEditable());
    XRefRecord* record = table.GetXRefRecord(42, -1, false);
    ASSERT_NE(record, nullptr);
    EXPECT_EQ(record->object.get(), name);
    EXPECT_EQ(record->definitionRevision, update);
    EXPECT_FALSE(record->free);

    PDFInteger direct(1);
    EXPECT_EQ(FailureOf([&] { table.RemoveObject(nullptr); }).text, L"obj is null");
    EXPECT_EQ(FailureOf([&] { table.RemoveObject(&direct); }).text, L"obj is direct");
    // The old object is neither null nor direct, so it passes the first two checks and is refused
    // only because it belongs to revision 0.
    auto* old = new PDFInteger(3);
    old->SetObjectNumber(41);
    old->SetIsDirect(false);
    table.GetXRefRecord(41, 0, false)->object.reset(old);
    EXPECT_EQ(FailureOf([&] { table.RemoveObject(old); }).text, L"obj is not in update revision");

    EXPECT_EQ(table.RemoveObject(name), 1u);
    EXPECT_FALSE(table.XRefRecordExists(42, -1));
    // RemoveObject gives the object up without deleting it, so the test must free it; reading its
    // value shows that it is still alive.
    std::unique_ptr<PDFName> returned(name);
    EXPECT_EQ(name->GetValue(), L"New") << "the caller owns it again";
}

} // namespace
