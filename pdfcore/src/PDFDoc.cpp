// Loading of a document: the end of the file, the chain of cross-reference
// sections from the newest to the oldest, their validation and repair, and
// the security handler of an encrypted file.
#include "pdfcore/PDFDoc.h"

#include "DocFailure.h"
#include "ObjectStreamIndex.h"

#include "pdfcore/DSS.h"
#include "pdfcore/LogChannel.h"
#include "pdfcore/PDFArray.h"
#include "pdfcore/PDFException.h"
#include "pdfcore/PDFFile.h"
#include "pdfcore/PDFInteger.h"
#include "pdfcore/PDFName.h"
#include "pdfcore/PDFNull.h"
#include "pdfcore/PDFParser.h"
#include "pdfcore/PDFReferenceObj.h"
#include "pdfcore/PDFResolve.h"
#include "pdfcore/PDFSecurityHandler.h"
#include "pdfcore/PDFStartxref.h"
#include "pdfcore/PDFStreamContent.h"
#include "pdfcore/PDFTrailer.h"
#include "pdfcore/PDFXRefSection.h"
#include "pdfcore/XRefTable.h"

#include <exception>
#include <limits>
#include <set>

namespace QelPDFCoreLib {
namespace {

using doc::FailLogged;

const wchar_t kClass[] = L"PDFDoc";
constexpr int kFormat = 2;

// Never returns, so the code below a failed check needs no else: a pointer tested just above a
// Fail call is non-null after it.
[[noreturn]] void Fail(const wchar_t* method, const std::wstring& text, int32_t code = kFormat)
{
    throw PDFException(text, code, kClass, method);
}

// An integer entry of a cross-reference stream, or the failure text.
int32_t StreamInteger(PDFObj* value, PDFDoc* doc, const wchar_t* text)
{
    // A direct integer is tried first, because following a reference relies on the table that is
    // still being loaded. A PDFException from the resolution is swallowed here, so a bad entry
    // ends in the caller's text however it went wrong.
    auto* integer = dynamic_cast<PDFInteger*>(value);
    if (integer == nullptr) {
        try {
            integer = ResolvePDFObj<PDFInteger>(value, doc);
        } catch (const PDFException&) {
            integer = nullptr;
        }
    }
    if (integer == nullptr)
        Fail(L"ParseXRefStream", text);
    return integer->GetValue();
}

} // namespace

PDFDoc::PDFDoc()
    : m_pXRefTable(std::make_unique<XRefTable>()),
      m_pNullObject(std::make_unique<PDFNull>()),
      m_pLog(std::make_unique<LogChannel>(L"QelPDFCore.PDFDoc"))
{
    m_pXRefTable->SetDoc(this);
}

// Delegating to the default constructor means that the table, the null object and the log exist
// before Load runs, and that the destructor still runs when this body throws. A PDFException is
// wrapped in a new one that is given the first; another std::exception is logged and passes on
// unchanged.
PDFDoc::PDFDoc(PDFFile* file) : PDFDoc()
{
    m_pFile = file;
    m_pInput = file != nullptr ? file->GetInputStream() : nullptr;
    if (m_pInput == nullptr)
        throw PDFException(L"input stream can't be NULL", PDFErr::NoStream, kClass, L"ctor");
    try {
        Load();
    } catch (const PDFException& e) {
        Release();
        throw PDFException(L"PDFDoc ctor failed.", kClass, L"ctor", &e);
    } catch (const std::exception& e) {
        m_pLog->LogF(4, "PDFDoc ctor failed. Exception= %s", e.what());
        Release();
        throw;
    }
}

PDFDoc::~PDFDoc() = default;

// Drops the two in the reverse of the order in which Load makes them, since the DSS is read with
// the handler in place.
void PDFDoc::Release()
{
    m_pDSS.reset();
    m_pSecurityHandler.reset();
}

void PDFDoc::Load()
{
    // Has to come first: it sets m_bEncrypted and stores the trailer entries among which
    // LoadSecurityHandler looks for Encrypt.
    LoadXRefTable();
    // The store is read once the handler can decrypt its streams.
    if (m_bEncrypted)
        LoadSecurityHandler();
    m_pDSS = std::make_unique<DSS>(this);
    m_pDSS->LoadValidationData();
}

XRefTable* PDFDoc::GetXRefTable()
{
    return m_pXRefTable.get();
}

PDFSecurityHandler* PDFDoc::GetSecurityHandler()
{
    return m_pSecurityHandler.get();
}

void PDFDoc::CheckIs() const
{
    if (m_pInput == nullptr)
        Fail(L"CheckIs", L"Input stream is null");
}

int32_t PDFDoc::GetRevisionCount()
{
    return m_pXRefTable->GetRevisionsCount(true);
}

int PDFDoc::SetOffsetAndGetChar(int64_t offset)
{
    if (offset < 0)
        Fail(L"SetOffsetAndGetChar", L"PDF document is too short");
    // A read that hit the end leaves error bits on the stream, and seekg would then fail, so they
    // are cleared before the seek. Each call seeks to an absolute position, so callers need not
    // care where the last read left the stream.
    m_pInput->clear();
    m_pInput->seekg(offset, std::ios::beg);
    const int c = m_pInput->get();
    if (c == std::char_traits<char>::eof())
        Fail(L"SetOffsetAndGetChar", L"PDF document is too short");
    return c;
}

// Walks back from the end of the file to the %%EOF line, then over the two lines before it, and
// returns the position of the end of line in front of the startxref keyword. Example: with line
// feeds at 100, 110, 114 and 120, startxref at 101, a three-digit number at 111 and %%EOF at 115,
// the scan goes from 120 to 119, finds the marker, stands at 114, then steps to 110 and to 100,
// which is returned.
uint32_t PDFDoc::SeekLastStartxref()
{
    m_pLog->Debug(L"Entering <SeekLastStartxref>");
    static const wchar_t kNoEof[] = L"PDF document doesn't contain %%EOF token";
    m_pInput->clear();
    m_pInput->seekg(0, std::ios::end);
    const std::streamoff end = m_pInput->tellg();
    if (end <= 0)
        Fail(L"SeekLastStartxref", kNoEof);
    // Offsets are 32-bit in the cross-reference data; a larger file cannot
    // be addressed by it.
    if (end > std::numeric_limits<int32_t>::max())
        Fail(L"SeekLastStartxref", L"PDF document is too large");
    // Later offset checks, in ValidateAndRepairXRefData and when objects are read, compare against
    // this length, so it has to be set before any section is parsed.
    m_nFileLength = static_cast<uint32_t>(end);
    const auto isEol = [](int c) { return c == '\r' || c == '\n'; };
    int64_t at = static_cast<int64_t>(end) - 1;
    // Steps back over one end of line (CR LF counts once) ending at `at`.
    const auto backOverEol = [&](int64_t pos) {
        const int c = SetOffsetAndGetChar(pos);
        if (c == '\n' && pos > 0 && SetOffsetAndGetChar(pos - 1) == '\r')
            return pos - 2;
        return pos - 1;
    };
    // Each round skips blank lines and then judges one line. A line that starts with % but is not
    // the marker is passed over, while other text after the marker ends the load. Stepping back
    // over an end of line at the very start of the file gives -1, hence the tests of at before
    // each read.
    for (;;) {
        while (at >= 0 && isEol(SetOffsetAndGetChar(at)))
            at = backOverEol(at);
        if (at < 0)
            Fail(L"SeekLastStartxref", kNoEof);
        // The line ends at `at`; find where it begins.
        int64_t lineStart = at;
        while (lineStart > 0 && !isEol(SetOffsetAndGetChar(lineStart - 1)))
            --lineStart;
        // The marker line needs the three lines before it.
        if (lineStart == 0)
            Fail(L"SeekLastStartxref", kNoEof);
        if (SetOffsetAndGetChar(lineStart) != '%')
            Fail(L"SeekLastStartxref",
                 L"PDF document contains invalid data after %%EOF token (or doesn't contain %%EOF token at all)");
        bool marker = at - lineStart + 1 >= 5;
        static const char kEof[] = "%%EOF";
        // Only the first five characters count, so a line that goes on after %%EOF is still taken
        // as the marker.
        for (int i = 0; marker && i < 5; ++i)
            marker = SetOffsetAndGetChar(lineStart + i) == kEof[i];
        at = lineStart - 1;
        if (marker)
            break;
    }
    // `at` is the end of line before the marker line: back over two more.
    for (int i = 0; i < 2; ++i) {
        if (at < 0)
            Fail(L"SeekLastStartxref", kNoEof);
        at = backOverEol(at);
        while (at >= 0 && !isEol(SetOffsetAndGetChar(at)))
            --at;
    }
    if (at < 0)
        Fail(L"SeekLastStartxref", kNoEof);
    // For a CR LF pair the result is the CR, so the returned position is always where the end of
    // line begins.
    if (SetOffsetAndGetChar(at) == '\n' && at > 0 && SetOffsetAndGetChar(at - 1) == '\r')
        --at;
    return static_cast<uint32_t>(at);
}

// Follows the chain from the newest section to the oldest. Each section is put in as a new
// revision at the front, so while it is being read it is revision 0, the index that AddRecord and
// TakeTrailerEntries write to; older revisions end up before newer ones.
void PDFDoc::LoadXRefTable()
{
    m_pLog->Debug(L"Entering <LoadXRefTable>");
    const wchar_t* method = L"LoadXRefTable";
    const uint32_t startxrefAt = SeekLastStartxref();
    PDFParser parser(m_pInput, this);
    std::unique_ptr<PDFObj> startxref(parser.ParseObjectAt(startxrefAt, false));
    if (!startxref)
        Fail(method, L"Startxref object not found");
    auto* startxrefObj = dynamic_cast<PDFStartxref*>(startxref.get());
    if (startxrefObj == nullptr)
        Fail(method, L"Bad object type on startxref position");
    if (startxrefObj->GetValue() < 0)
        Fail(method, L"XRefSection not found");
    m_nStartxref = static_cast<uint32_t>(startxrefObj->GetValue());

    bool streamLoaded = false;
    bool tablePointedToStream = false;
    // Every section is read once: a Prev or XRefStm that leads back to one
    // already read is a damaged file, not a longer history.
    std::set<uint32_t> seen;
    uint32_t position = m_nStartxref;
    // A position of 0 means no section. With a startxref of 0 the loop does not run, and the
    // revision count below then ends the load.
    bool due = position > 0;
    while (due) {
        if (!seen.insert(position).second)
            Fail(method, L"Cross-reference sections form a loop");
        std::unique_ptr<PDFObj> section(parser.ParseObjectAt(position, false));
        if (!section)
            Fail(method, L"XRefSection not found");
        uint32_t prev = 0;
        bool hasPrev = false;
        if (auto* table = dynamic_cast<PDFXRefSection*>(section.get())) {
            m_pXRefTable->AddRevisionAtFront();
            m_pXRefTable->SetOffset(0, position);
            bool encrypt = false;
            uint32_t xrefStm = 0;
            bool hasXRefStm = false;
            ParseXRefSection(*table, parser, encrypt, xrefStm, prev, hasXRefStm, hasPrev);
            m_bEncrypted = m_bEncrypted || encrypt;
            if (hasXRefStm) {
                tablePointedToStream = true;
                // The stream named by XRefStm belongs to the same revision as its table, so no new
                // revision is added for it. Its position goes into the same set, which also
                // catches a Prev that leads to it later.
                if (!seen.insert(xrefStm).second)
                    Fail(method, L"Cross-reference sections form a loop");
                bool streamEncrypt = false;
                uint32_t streamPrev = 0;
                bool streamHasPrev = false;
                ParseXRefStream(xrefStm, streamEncrypt, streamPrev, streamHasPrev);
                streamLoaded = true;
                m_bEncrypted = m_bEncrypted || streamEncrypt;
                if (streamHasPrev) {
                    prev = streamPrev;
                    hasPrev = true;
                }
            }
        } else if (dynamic_cast<PDFInteger*>(section.get()) != nullptr) {
            // An integer here is read as the object number that opens an indirect object, as in 12
            // 0 obj, which is how a cross-reference stream begins. ParseXRefStream parses again
            // from the same position and checks that it really is one.
            m_pXRefTable->AddRevisionAtFront();
            m_pXRefTable->SetOffset(0, position);
            bool encrypt = false;
            ParseXRefStream(position, encrypt, prev, hasPrev);
            streamLoaded = true;
            m_bEncrypted = m_bEncrypted || encrypt;
        } else {
            Fail(method, L"Bad object type on XRefSection position");
        }
        position = prev;
        // The flag and the value are both needed: a missing Prev and a Prev of 0 each end the
        // chain.
        due = hasPrev && position > 0;
    }
    if (m_pXRefTable->GetRevisionsCount(false) == 0)
        Fail(method, L"XRefSection not found");
    m_pXRefTable->NumberRevisions();
    m_pXRefTable->AddUpdateRevision();
    // True when at least one stream was read and no table pointed to one through XRefStm; a single
    // such table anywhere in the chain turns it off.
    m_bXRefStreamMode = streamLoaded && !tablePointedToStream;
    const bool repair = m_pFile != nullptr && m_pFile->GetRepair();
    // The check stands first in the condition so that it runs in repair mode too, where a false
    // result no longer ends the load.
    if (!m_pXRefTable->CheckObjectNumbers(repair) && !repair)
        Fail(method, L"PDF document has object numbers which are not in the cross-reference table");
    m_pLog->Debug(L"XRef table loaded");
}

// Adds one entry to revision 0. Only entries with a file offset of their own are compared with the
// file: free ones and those in object streams have no object header to find there. The number is a
// copy, so a repaired number does not disturb the caller's loop.
void PDFDoc::AddRecord(PDFParser& parser, uint32_t number, XRefRecord& record)
{
    if (!record.free && !record.inObjectStream && m_pFile != nullptr && m_pFile->GetRepair())
        ValidateAndRepairXRefData(parser, number, record);
    // Tested after the repair, because the repair may have replaced the number with one read from
    // the file.
    if (number > XRefTable::kMaxObjectNumber)
        Fail(L"AddXRefData", L"Object number out of range");
    m_pXRefTable->AddXRefData(number, record, 0);
}

// Trusts the object header in the file over the table. Example: if entry 7 leads to an object that
// begins 9 0 obj, the number becomes 9, the generation 0, and the record is marked as repaired.
// The offset itself is never changed.
void PDFDoc::ValidateAndRepairXRefData(PDFParser& parser, uint32_t& number, XRefRecord& record)
{
    ObjectHeader header;
    // The offset is tested against the file length before the parser is sent there. On failure
    // both number and record stay as they were, and AddRecord goes on with them.
    if (record.offset >= m_nFileLength || !parser.ParseObjectHeaderAt(record.offset, header)) {
        m_pLog->Warn(L"PDFDoc::ValidateAndRepairXRefData: Error when parsing indirect object identifier. "
                     L"Skipping this object.");
        return;
    }
    if (header.objectNumber != number || header.generationNumber != record.generation) {
        number = header.objectNumber;
        record.generation = header.generationNumber;
        record.repaired = true;
    }
}

void PDFDoc::TakeTrailerEntries(PDFDictionary& source, bool& encrypt, const wchar_t* method,
                                const wchar_t* rootText, const wchar_t* infoText)
{
    // Once the revision has a Root, further entries are ignored, Encrypt included. For a table
    // with an XRefStm the table's trailer is taken first, so the stream's entries count only if
    // that trailer had no Root.
    if (m_pXRefTable->GetRootObjNum(0) != 0)
        return;
    PDFDictEntries content;
    for (const wchar_t* key : {L"Encrypt", L"ID"}) {
        if (PDFObj* value = source.GetEntry(key)) {
            // Cloned because the parsed section or trailer is destroyed when its reading ends,
            // while these entries are needed later. The copy is detached from its old parent for
            // the same reason.
            PDFObj* copy = value->Clone();
            copy->SetDoc(this);
            copy->SetParent(nullptr);
            content[key] = copy;
        }
    }
    encrypt = encrypt || content.count(L"Encrypt") != 0;
    m_pXRefTable->SetTrailerContent(0, content);
    if (PDFObj* root = source.GetEntry(L"Root")) {
        auto* reference = dynamic_cast<PDFReferenceObj*>(root);
        // Root and Info have to be references, as only their object numbers are stored; a
        // dictionary written directly in the trailer ends the load.
        if (reference == nullptr)
            Fail(method, rootText);
        m_pXRefTable->SetRootObjNum(0, reference->GetValue().GetNumber());
    }
    if (PDFObj* info = source.GetEntry(L"Info")) {
        auto* reference = dynamic_cast<PDFReferenceObj*>(info);
        if (reference == nullptr)
            Fail(method, infoText);
        m_pXRefTable->SetInfoObjNum(0, reference->GetValue().GetNumber());
    }
}

void PDFDoc::ParseXRefSection(PDFXRefSection& section, PDFParser& parser, bool& encrypt, uint32_t& xrefStm,
                              uint32_t& prev, bool& hasXRefStm, bool& hasPrev)
{
    const wchar_t* method = L"ParseXRefSection";
    // The trailer is looked for right behind the last byte of the section.
    const uint32_t trailerAt = section.GetByteOffset() + section.GetByteSize();
    for (const auto& entry : section.GetRecords()) {
        XRefRecord record;
        record.offset = static_cast<uint32_t>(entry.second.offset);
        record.generation = static_cast<uint32_t>(entry.second.generation);
        record.free = entry.second.free;
        AddRecord(parser, entry.first, record);
    }
    std::unique_ptr<PDFObj> parsed(parser.ParseObjectAt(trailerAt, false));
    if (!parsed)
        Fail(method, L"PDF Trailer not found");
    auto* trailer = dynamic_cast<PDFTrailer*>(parsed.get());
    if (trailer == nullptr)
        Fail(method, L"Bad object type on trailer position");
    // The trailer entries are copied into a plain dictionary so that TakeTrailerEntries can serve
    // tables and streams alike.
    PDFDictionary entries;
    for (const auto& entry : trailer->GetEntries())
        entries.SetDictEntryUnchecked(entry.first, entry.second->Clone(), true);
    TakeTrailerEntries(entries, encrypt, method, L"Root element in trailer has bad type",
                       L"Info element in trailer has bad type");
    if (PDFObj* value = trailer->GetEntry(L"XRefStm")) {
        auto* integer = dynamic_cast<PDFInteger*>(value);
        if (integer == nullptr || integer->GetValue() < 0)
            Fail(method, L"Bad syntax of XRefStm entry in trailer");
        // The position is handed back with a separate flag, since the value alone could not tell
        // an absent entry from a 0. Prev below works the same way.
        xrefStm = static_cast<uint32_t>(integer->GetValue());
        hasXRefStm = true;
    }
    if (PDFObj* value = trailer->GetEntry(L"Prev")) {
        auto* integer = dynamic_cast<PDFInteger*>(value);
        if (integer == nullptr || integer->GetValue() < 0)
            Fail(method, L"Bad syntax of Prev entry in trailer");
        prev = static_cast<uint32_t>(integer->GetValue());
        hasPrev = true;
    }
}

// Reads a cross-reference stream into revision 0, which the caller has to have added. The
// dictionary is checked in full before the first row is decoded, but Prev and the trailer entries
// are taken before the checks of Size, Index and W.
void PDFDoc::ParseXRefStream(uint32_t offset, bool& encrypt, uint32_t& prev, bool& hasPrev)
{
    const wchar_t* method = L"ParseXRefStream";
    PDFParser parser(m_pInput, this);
    // The last argument turns decryption off: the security handler is loaded only after the whole
    // chain has been read.
    std::unique_ptr<PDFObj> parsed(parser.ParseIndirectObjectAt(offset, false, false));
    if (!parsed)
        Fail(method, L"Can't parse Cross-reference stream");
    auto* stream = dynamic_cast<PDFStreamContent*>(parsed.get());
    if (stream == nullptr)
        Fail(method, L"Cross-reference stream object has bad type");
    PDFObj* type = stream->GetEntry(L"Type");
    if (type == nullptr)
        Fail(method, L"XrefStm: Type not found");
    auto* typeName = dynamic_cast<PDFName*>(type);
    if (typeName == nullptr)
        Fail(method, L"XRefStm: Type has bad type");
    if (typeName->GetValue() != L"XRef")
        Fail(method, L"XRefStm: Type has bad value (other than XRef)");
    if (PDFObj* value = stream->GetEntry(L"Prev")) {
        auto* integer = dynamic_cast<PDFInteger*>(value);
        if (integer == nullptr || integer->GetValue() < 0)
            Fail(method, L"XRefStm: Prev has bad type");
        prev = static_cast<uint32_t>(integer->GetValue());
        hasPrev = true;
    }
    TakeTrailerEntries(*stream, encrypt, method, L"XrefStm: Root has bad type", L"XRefStm: Info has bad type");

    PDFObj* sizeEntry = stream->GetEntry(L"Size");
    if (sizeEntry == nullptr)
        Fail(method, L"XRefStm: Size not found");
    // Size has to be present and valid even when Index is given, although its value is used only
    // without one.
    const int32_t size = StreamInteger(sizeEntry, this, L"XRefStm: Size has bad type");

    // The object numbers the stream lists, as runs (first, count); a number
    // past what a file may use ends the load before anything is allocated.
    std::vector<std::pair<uint32_t, uint32_t>> runs;
    uint64_t total = 0;
    const auto addRun = [&](int64_t first, int64_t count) {
        if (count <= 0)
            return;
        // The sum is done in 64 bits, so two large 32-bit values cannot wrap past the test. The
        // bound is inclusive: a run of one that starts at kMaxObjectNumber passes.
        if (first < 0 || first + count - 1 > XRefTable::kMaxObjectNumber)
            Fail(method, L"XRefStm: Index names an object number out of range");
        runs.emplace_back(static_cast<uint32_t>(first), static_cast<uint32_t>(count));
        total += static_cast<uint64_t>(count);
    };
    if (PDFObj* indexEntry = stream->GetEntry(L"Index")) {
        auto* index = dynamic_cast<PDFArray*>(indexEntry);
        if (index == nullptr)
            Fail(method, L"XRefStm: Index has bad type");
        const std::vector<PDFObj*> items = index->GetValue();
        for (PDFObj* item : items) {
            if (item == nullptr || dynamic_cast<PDFNull*>(item) != nullptr)
                Fail(method, L"XRefStm: Index array contains NULL");
            if (dynamic_cast<PDFInteger*>(item) == nullptr)
                Fail(method, L"XRefStm: Index array contains non integer value");
        }
        if (items.size() % 2 != 0)
            Fail(method, L"XRefStm: Bad index array size");
        // The items come in pairs. Example: an Index of 0 1 5 3 gives the runs (0, 1) and (5, 3),
        // a total of 4 rows for the objects 0, 5, 6 and 7. The casts are static because the loop
        // above has checked every item, and the even size keeps i + 1 in range.
        for (size_t i = 0; i < items.size(); i += 2)
            addRun(static_cast<PDFInteger*>(items[i])->GetValue(), static_cast<PDFInteger*>(items[i + 1])->GetValue());
    } else {
        // Without an Index the rows cover the numbers from 0 to Size - 1.
        addRun(0, size);
    }

    PDFObj* wEntry = stream->GetEntry(L"W");
    if (wEntry == nullptr)
        Fail(method, L"XRefStm: W not found");
    auto* w = dynamic_cast<PDFArray*>(wEntry);
    if (w == nullptr)
        Fail(method, L"XRefStm: W has bad type");
    const std::vector<PDFObj*> widths = w->GetValue();
    if (widths.size() < 3)
        Fail(method, L"XRefStm: W has less than 3 elements");
    int32_t width[3];
    for (int i = 0; i < 3; ++i) {
        if (widths[i] == nullptr || dynamic_cast<PDFNull*>(widths[i]) != nullptr)
            Fail(method, L"XRefStm: W array contains NULL");
        auto* integer = dynamic_cast<PDFInteger*>(widths[i]);
        if (integer == nullptr)
            Fail(method, L"XRefStm: W array contains non integer value");
        width[i] = integer->GetValue();
    }
    // A field is gathered in a 32-bit value, so a fifth byte would push the first one out.
    for (int32_t value : width)
        if (value > 4)
            Fail(method, L"XRefStm: Field size more than 4 bytes not supported");
    for (int32_t value : width)
        if (value < 0)
            Fail(method, L"XRefStm: W array contains a negative value");
    // Besides being needed for every row type, a second field of at least one byte keeps the row
    // size above 0, and so the division below valid.
    if (width[1] == 0)
        Fail(method, L"XRefStm: W2 can't be 0");

    const PDFBytes data = stream->GetDecodedData(this);
    const uint64_t rowSize = static_cast<uint64_t>(width[0] + width[1] + width[2]);
    // Guarantees that no read below runs past the data. Example: widths 1, 2, 1 make a row of 4
    // bytes, so 4 rows pass with 18 bytes (18 / 4 = 4) and fail with 15 (15 / 4 = 3). Surplus
    // bytes are ignored.
    if (data.size() / rowSize < total)
        Fail(method, L"XRefStm: Bad decoded data size");

    size_t at = 0;
    // Reads one big-endian number and moves at forward: the bytes 0x01 0x2C give 300. Since at is
    // shared by all calls, the three fields have to be read in order, once per row.
    const auto field = [&](int32_t bytes) {
        uint32_t value = 0;
        for (int32_t i = 0; i < bytes; ++i)
            value = (value << 8) | data[at++];
        return value;
    };
    for (const auto& run : runs) {
        for (uint32_t i = 0; i < run.second; ++i) {
            uint32_t number = run.first + i;
            // A width of 0 means the field is not stored: the type is then 1, an object at an
            // offset, and a missing third field counts as 0.
            const uint32_t type = width[0] == 0 ? 1 : field(width[0]);
            const uint32_t second = field(width[1]);
            const uint32_t third = width[2] == 0 ? 0 : field(width[2]);
            XRefRecord record;
            if (type == 0) {
                record.free = true;
                record.offset = second;
                record.generation = third;
            } else if (type == 1) {
                record.offset = second;
                record.generation = third;
            } else if (type == 2) {
                record.inObjectStream = true;
                record.objectStreamNumber = second;
                record.indexInObjectStream = third;
            } else {
                // A row of an unknown type is skipped, not refused. Its fields have been read by
                // now, so at already stands on the next row.
                continue;
            }
            AddRecord(parser, number, record);
        }
    }
}

void PDFDoc::LoadSecurityHandler()
{
    const wchar_t* method = L"LoadSecurityHandler";
    // The entries come from the copies that TakeTrailerEntries stored, so this can run only after
    // LoadXRefTable.
    const PDFDictEntries& content = m_pXRefTable->FindLastTrailerContent(-1);
    auto found = content.find(L"Encrypt");
    PDFDictionary* encrypt = nullptr;
    if (found != content.end())
        encrypt = ResolvePDFObj<PDFDictionary>(found->second, this, 0, false);
    if (encrypt == nullptr)
        FailLogged(method, L"Encryption dictionary not found");
    std::unique_ptr<PDFSecurityHandler> handler(PDFSecurityHandler::Load(encrypt, this));
    if (!handler->AuthenticateUserPassword(PDFBytes()))
        FailLogged(method, L"User password is required before the document can be opened", 13);
    // The handler is kept only after authentication has succeeded; until then GetSecurityHandler
    // does not show it, and on an exception the local pointer destroys it.
    m_pSecurityHandler = std::move(handler);
}

} // namespace QelPDFCoreLib
