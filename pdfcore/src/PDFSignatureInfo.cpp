/*
 * Tells how much of a file a signature covers, collects the signed bytes and writes the signature
 * value into the space kept for it. The dictionary leads to the document and its file, so both
 * must outlive this object. When signing, the object comes from PDFSigner::InsertSignature;
 * GetSignedData then yields the bytes to sign and SetSignatureContents stores the result. Both
 * public coverage tests end in CoversRange.
 */
#include "pdfcore/PDFSignatureInfo.h"

#include "pdfcore/ErrorReporting.h"
#include "pdfcore/LogChannel.h"
#include "pdfcore/PDFByteRange.h"
#include "pdfcore/PDFDoc.h"
#include "pdfcore/PDFEOFFooter.h"
#include "pdfcore/PDFException.h"
#include "pdfcore/PDFFile.h"
#include "pdfcore/PDFParser.h"
#include "pdfcore/PDFSignatureDictionary.h"
#include "pdfcore/PDFString.h"
#include "pdfcore/RuntimeTypeName.h"
#include "pdfcore/XRefTable.h"

#include "common/QelException.h"

#include <exception>
#include <typeinfo>

namespace QelPDFCoreLib {

PDFSignatureInfo::PDFSignatureInfo(int32_t signedEnd, PDFSignatureDictionary* dictionary,
                                   const std::wstring& fieldName)
    : m_nSignedEnd(signedEnd),
      m_pDictionary(dictionary),
      m_pLog(std::make_unique<LogChannel>(L"QelPDFCore.PDFSignatureInfo")),
      m_wszFieldName(fieldName)
{
}

// Copies refer to the same dictionary but get a log channel of their own; assignment likewise
// keeps the channel the target already has.
PDFSignatureInfo::PDFSignatureInfo(const PDFSignatureInfo& other)
    : PDFSignatureInfo(other.m_nSignedEnd, other.m_pDictionary, other.m_wszFieldName)
{
}

PDFSignatureInfo& PDFSignatureInfo::operator=(const PDFSignatureInfo& other)
{
    m_nSignedEnd = other.m_nSignedEnd;
    m_pDictionary = other.m_pDictionary;
    m_wszFieldName = other.m_wszFieldName;
    return *this;
}

PDFSignatureInfo::~PDFSignatureInfo() = default;

PDFFile& PDFSignatureInfo::File()
{
    PDFDoc* doc = m_pDictionary->GetDoc();
    if (doc == nullptr || doc->GetFile() == nullptr)
        throw PDFException(L"Signature has no file", PDFErr::NoDocument, L"PDFSignatureInfo", L"File");
    return *doc->GetFile();
}

bool PDFSignatureInfo::IsNew()
{
    XRefTable* table = m_pDictionary->GetDoc()->GetXRefTable();
    const int32_t update = table->GetUpdateRevision();
    // An object number above the last one of the previous revision means the signature was added
    // by the current update. If that revision ended at 120, object 121 is new and object 57 is
    // not. With no update there is nothing to compare, so the answer is false.
    return update > 0 && m_pDictionary->GetObjectNumber() > table->GetLastObjNum(update - 1);
}

bool PDFSignatureInfo::CoversRange(uint32_t fileSize, bool allowTrailingLineFeed)
{
    // A signature of the current update counts as covering without a look at ByteRange, which
    // holds placeholders until the file has been saved.
    if (IsNew())
        return true;
    PDFByteRange ranges(m_pDictionary->GetEntry(L"ByteRange"), m_pDictionary->GetDoc());
    const auto end = static_cast<uint32_t>(ranges.GetEndOffset());
    const PDFBytes& bytes = File().GetBytes();
    const bool exact = fileSize == end;
    // Allows for one line feed after the signed end: with end 5000, a size of 5001 passes if the
    // last byte is '\n'. The sum is made in 64 bits so it cannot wrap, and the size is compared
    // with the buffer before the byte is read.
    const bool lineFeed = allowTrailingLineFeed && fileSize == uint64_t{end} + 1 && fileSize <= bytes.size()
        && bytes[fileSize - 1] == '\n';
    if (!exact && !lineFeed)
        return false;
    // Inverting the ranges gives the unsigned gaps. [0 1000 3000 2000] ends at 5000 and leaves one
    // gap of 2000 bytes at offset 1000; a second gap would mean that something besides Contents is
    // unsigned.
    const PDFByteRange gaps = ranges.Invert(static_cast<int32_t>(end));
    PDFHexString* contents = m_pDictionary->GetContents();
    if (contents == nullptr || gaps.GetRanges().size() != 1)
        return false;
    // The gap must be as long as the hex string: 999 bytes take 2 * 999 digits and two brackets,
    // which is 2000.
    return uint64_t(gaps.GetRanges()[0].second) == 2 * uint64_t{contents->GetByteString().size()} + 2;
}

bool PDFSignatureInfo::CoversWholeDocument(bool allowTrailingLineFeed)
{
    return CoversRange(static_cast<uint32_t>(File().GetBytes().size()), allowTrailingLineFeed);
}

bool PDFSignatureInfo::CoversWholeRevision()
{
    if (IsNew())
        return true;
    PDFByteRange ranges(m_pDictionary->GetEntry(L"ByteRange"), m_pDictionary->GetDoc());
    const int32_t end = ranges.GetEndOffset();
    // Keeps the start of the parse below from going negative. A revision closes with an
    // end-of-file marker, so the signed range must reach one.
    if (end <= 7)
        return false;
    PDFParser parser(File().GetInputStream(), m_pDictionary->GetDoc());
    std::unique_ptr<PDFObj> tail(parser.ParseObjectAt(static_cast<uint32_t>(end - 7), true));
    if (dynamic_cast<PDFEOFFooter*>(tail.get()) == nullptr)
        return false;
    // The range's own end is passed as the size, so the length test holds by itself and the gap
    // test decides.
    return CoversRange(static_cast<uint32_t>(end), false);
}

PDFBytes PDFSignatureInfo::GetSignedData()
{
    PDFByteRange ranges(m_pDictionary->GetEntry(L"ByteRange"), m_pDictionary->GetDoc());
    ranges.GetEndOffset();
    const PDFBytes& bytes = File().GetBytes();
    try {
        // The first pass checks every range and adds up the lengths before anything is copied.
        // With 64-bit sums, a large offset plus length cannot wrap round and slip through. [0 1000
        // 3000 2000] gives 3000 bytes.
        uint64_t total = 0;
        for (const auto& range : ranges.GetRanges()) {
            if (uint64_t(range.first) + uint64_t(range.second) > bytes.size())
                throw qelstd::StdLibException(100, L"Signed byte range lies outside the file");
            total += uint64_t(range.second);
        }
        PDFBytes data;
        data.reserve(total);
        for (const auto& range : ranges.GetRanges())
            data.insert(data.end(), bytes.begin() + range.first, bytes.begin() + range.first + range.second);
        return data;
    } catch (const std::exception& e) {
        // The details go to the log only; the caller gets a general PDFCoreException.
        m_pLog->LogF(4, "Exception occured. Exception type=%s, exception text=%s",
                     RuntimeTypeNameA(typeid(e)).c_str(), e.what());
        throw PDFCoreException(PDFErr::Wrapped, L"PDFCore error");
    }
}

bool PDFSignatureInfo::IsLastSignature()
{
    const std::vector<PDFSignatureInfo>& all = m_pDictionary->GetDoc()->GetSignatures();
    // Compared by field name, so a copy of the info object gives the same answer.
    return !all.empty() && all.back().GetFieldName() == m_wszFieldName;
}

PDFFile* PDFSignatureInfo::SetSignatureContents(const PDFBytes& value)
{
    m_pLog->Debug(L"Entering <SetSignatureContents>");
    // A later signature also covers the bytes of the earlier ones, so changing an earlier value
    // would invalidate it.
    if (!IsLastSignature())
        ThrowCoreError(*m_pLog, 9, L"Only the last signature in the document can be modified");
    PDFHexString* contents = m_pDictionary->GetContents();
    const size_t reserved = contents != nullptr ? contents->GetByteString().size() : 0;
    // One reserved byte is held back: with 8001 reserved, up to 8000 are accepted. Zero is tested
    // first, as reserved - 1 would wrap.
    if (reserved == 0 || value.size() > reserved - 1)
        ThrowCoreError(*m_pLog, 11,
                       L"Given: " + std::to_wstring(value.size()) + L", Allocated: "
                           + std::to_wstring(reserved == 0 ? 0 : reserved - 1));
    PDFFile& file = File();
    try {
        PDFBytes padded = value;
        // Zero padding gives the new string exactly the length of the hole, so no byte behind it
        // moves.
        padded.resize(reserved, 0);
        uint32_t offset = contents->GetByteOffset();
        // Encode takes the offset by reference and may advance it, so the start is kept apart.
        const size_t at = offset;
        // Encoded apart from the dictionary: the hole's bytes change, the
        // object as written stays as it is.
        PDFHexString hole(padded);
        const PDFBytes encoded = hole.Encode(offset, false);
        PDFBytes& bytes = file.GetBytes();
        // For 8001 reserved bytes the encoding must be 16004 long; any other length would spill
        // into neighbouring bytes or leave old digits behind.
        if (encoded.size() != 2 * reserved + 2 || at + encoded.size() > bytes.size())
            throw qelstd::StdLibException(100, L"Contents hole lies outside the file");
        std::copy(encoded.begin(), encoded.end(), bytes.begin() + static_cast<std::ptrdiff_t>(at));
        if (m_pLog->IsInfoEnabled())
            m_pLog->LogF(2, L"Data inserted: size%zu B of maximum %zu B", value.size(), reserved - 1);
    } catch (...) {
        RethrowAsCoreError(*m_pLog, 6, L"SetSignatureContents: Unknown exception occurred");
    }
    file.SetWritten(true);
    return &file;
}

} // namespace QelPDFCoreLib
