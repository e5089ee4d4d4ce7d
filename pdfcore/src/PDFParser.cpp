/*
 * Turns the tokens of a PDF stream into a tree of objects that the caller owns. ParseObject picks
 * a builder from the next token, and arrays and dictionaries call back into it for their elements,
 * so nested values are bound to the document too. A dictionary is first collected as bare entries,
 * and these decide its class; if a stream keyword follows, its data is read once Length is
 * resolved, possibly through the document. Indirect objects add a header in front and optional
 * decryption at the end. Methods taking an offset move the one shared stream, and Restorer moves
 * it back where asked.
 */
#include "pdfcore/PDFParser.h"

#include "pdfcore/NestingDepth.h"
#include "pdfcore/PDFArray.h"
#include "pdfcore/PDFBoolean.h"
#include "pdfcore/PDFDictionaryTypeDetector.h"
#include "pdfcore/PDFDoc.h"
#include "pdfcore/PDFDocTSSignatureDictionary.h"
#include "pdfcore/PDFEOFFooter.h"
#include "pdfcore/PDFEntryMap.h"
#include "pdfcore/PDFException.h"
#include "pdfcore/PDFFontCIDFontType2.h"
#include "pdfcore/PDFFontCIDSystemInfo.h"
#include "pdfcore/PDFFontDescriptor.h"
#include "pdfcore/PDFFontType0.h"
#include "pdfcore/PDFFormXO.h"
#include "pdfcore/PDFImageXO.h"
#include "pdfcore/PDFInteger.h"
#include "pdfcore/PDFLinearizationParameterDictionary.h"
#include "pdfcore/PDFName.h"
#include "pdfcore/PDFNull.h"
#include "pdfcore/PDFPage.h"
#include "pdfcore/PDFPageTreeNode.h"
#include "pdfcore/PDFReal.h"
#include "pdfcore/PDFReferenceObj.h"
#include "pdfcore/PDFResolve.h"
#include "pdfcore/PDFStandardEncryptionDictionary.h"
#include "pdfcore/PDFStandardSignatureDictionary.h"
#include "pdfcore/PDFStartxref.h"
#include "pdfcore/PDFStreamContent.h"
#include "pdfcore/PDFString.h"
#include "pdfcore/PDFTrailer.h"
#include "pdfcore/PDFXRefSection.h"

#include <memory>

namespace QelPDFCoreLib {
namespace {

using Kind = PDFTokenKind;

// Ends a parse with the ParserFailed code; callers rely on it not returning and use the checked
// value right after.
[[noreturn]] void Fail(const wchar_t* text)
{
    throw PDFException(text, PDFErr::ParserFailed, L"Unknown", L"Unknown");
}

// Offset just past the token, so sizes come from subtraction: a dictionary opening at 100 whose
// closing token sits at 140 with length 2 ends at 142 and spans 42 bytes.
uint32_t EndOf(const PDFToken& token)
{
    return token.GetOffset() + token.GetLength();
}

// The object placed over the token.
PDFObj* Spanning(PDFObj* obj, const PDFToken& token)
{
    obj->SetByteOffsetUnchecked(token.GetOffset());
    obj->SetByteSizeUnchecked(token.GetLength());
    return obj;
}

// Entries collected for a dictionary, freed unless a new object took them.
class PendingEntries {
public:
    PendingEntries() = default;
    // A copy would hold the same raw pointers, and both destructors would free them.
    PendingEntries(const PendingEntries&) = delete;
    PendingEntries& operator=(const PendingEntries&) = delete;
    ~PendingEntries() { DeleteEntries(m_entries); }
    PDFDictEntries& Get() { return m_entries; }
    // Forgets the pointers without deleting the values, so call it only after something else has
    // taken them.
    void Release() { m_entries.clear(); }

private:
    PDFDictEntries m_entries;
};

// A new T when the detector of T accepts the entries.
template <typename T>
PDFDictionary* MakeIfOfType(const PDFDictEntries& entries, PDFDoc* doc)
{
    // The new object is still empty; the entries serve here for the choice alone and are handed
    // over later by the caller.
    return PDFDictionaryTypeDetector<T>::IsOfType(entries, doc) ? new T() : nullptr;
}

using Maker = PDFDictionary* (*)(const PDFDictEntries&, PDFDoc*);

// The classes a stream can become, most specific first; the form and
// generic XObject classes take their places around the image.
const Maker kStreamClasses[] = {
    &MakeIfOfType<PDFFormXO>,
    &MakeIfOfType<PDFImageXO>,
    &MakeIfOfType<PDFXObject>,
    &MakeIfOfType<PDFStreamContent>,
};

// The classes a dictionary can become, most specific first.
const Maker kDictionaryClasses[] = {
    &MakeIfOfType<PDFStandardEncryptionDictionary>,
    &MakeIfOfType<PDFFontDescriptor>,
    &MakeIfOfType<PDFFontType0>,
    &MakeIfOfType<PDFFontCIDFontType2>,
    &MakeIfOfType<PDFFontCIDSystemInfo>,
    &MakeIfOfType<PDFPageTreeNode>,
    &MakeIfOfType<PDFPage>,
    &MakeIfOfType<PDFStandardSignatureDictionary>,
    &MakeIfOfType<PDFDocTSSignatureDictionary>,
    &MakeIfOfType<PDFLinearizationParameterDictionary>,
    &MakeIfOfType<PDFDictionary>,
};

// The first class that accepts the entries wins, so the order of the table is part of the result.
// PDFPageTreeNode has to stand before PDFPage, which it derives from, and PDFDictionary comes last
// as the most general. Gives null when no class accepts.
template <size_t N>
PDFDictionary* Classify(const Maker (&classes)[N], const PDFDictEntries& entries, PDFDoc* doc)
{
    for (Maker make : classes)
        if (PDFDictionary* made = make(entries, doc))
            return made;
    return nullptr;
}

// Puts the stream and the tokenizer back where they were when the scope ends.
class Restorer {
public:
    // The position must be taken before the stream is moved, so create this ahead of BindAt.
    Restorer(PDFTokenizer& tokenizer, uint32_t position, bool restore)
        : m_tokenizer(tokenizer), m_nPosition(position), m_bRestore(restore)
    {
    }
    Restorer(const Restorer&) = delete;
    Restorer& operator=(const Restorer&) = delete;
    ~Restorer()
    {
        // Runs on exceptions as well, so a failed parse elsewhere in the stream doesn't disturb
        // the interrupted one.
        if (m_bRestore)
            m_tokenizer.Seek(m_nPosition);
    }

private:
    PDFTokenizer& m_tokenizer;
    uint32_t m_nPosition;
    bool m_bRestore;
};

} // namespace

PDFParser::PDFParser(std::istream* stream, PDFDoc* doc) : m_pStream(stream), m_pDoc(doc)
{
    // Producers write comments wherever white space may stand: inside
    // dictionaries and arrays, between a key and its value, in trailers.
    m_tokenizer.SetCommentsAsWhiteSpace(true);
}

// Comes first in methods that use StreamPosition or BindAt, because those dereference the stream
// without asking.
void PDFParser::CheckStream() const
{
    if (m_pStream == nullptr)
        Fail(L"Input stream is null!");
}

void PDFParser::BindAt(uint32_t offset)
{
    // An earlier read may have hit the end of the stream, and a seek on a failed stream does
    // nothing.
    m_pStream->clear();
    m_pStream->seekg(static_cast<std::streamoff>(offset), std::ios::beg);
    // The tokenizer is told the offset as well, since the byte offsets of the objects come from
    // its tokens.
    m_tokenizer.SetStream(m_pStream, offset);
}

uint32_t PDFParser::StreamPosition() const
{
    // With an error flag still set, tellg would give -1, which becomes 0 here, and a later restore
    // would go to the start of the stream.
    m_pStream->clear();
    std::streamoff position = m_pStream->tellg();
    return position < 0 ? 0 : static_cast<uint32_t>(position);
}

PDFObj* PDFParser::ParseObject()
{
    CheckStream();
    PDFObj* obj = ParseObjectUnbound();
    // Done here and not in the builders, so objects of each kind get the document at one place,
    // including array items and dictionary values.
    if (obj != nullptr)
        obj->SetDoc(m_pDoc);
    return obj;
}

// Builds the object for the next token without binding it to the document. Null means the end of
// input and nothing else; malformed content throws.
PDFObj* PDFParser::ParseObjectUnbound()
{
    for (;;) {
        PDFToken token = m_tokenizer.Next(true);
        switch (token.GetKind()) {
        case Kind::COMMENT:
            continue;
        case Kind::EOF_MARKER:
            return Spanning(new PDFEOFFooter(&token), token);
        case Kind::TRAILER:
        case Kind::DICT_BEGIN:
            return ParseDictionary(token);
        case Kind::STARTXREF:
            return ParseStartxref(token);
        case Kind::ARRAY_BEGIN:
            return ParseArray(token);
        case Kind::XREF:
            return ParseXRefSection(token);
        case Kind::HEX_STRING:
            return Spanning(new PDFHexString(&token), token);
        case Kind::LITERAL_STRING:
            return Spanning(new PDFLiteralString(&token), token);
        case Kind::NAME:
            return Spanning(new PDFName(&token), token);
        case Kind::INTEGER:
            return Spanning(new PDFInteger(&token), token);
        case Kind::REAL:
            return Spanning(new PDFReal(0, 0, &token), token);
        case Kind::TRUE_KEYWORD:
        case Kind::FALSE_KEYWORD:
            return Spanning(new PDFBoolean(0, 0, &token), token);
        case Kind::REFERENCE:
            return Spanning(new PDFReferenceObj(&token), token);
        case Kind::NULL_KEYWORD:
        // An endobj where a value is expected means the object is empty: "5 0 obj endobj" yields a
        // null object that spans the keyword.
        case Kind::ENDOBJ:
            return Spanning(new PDFNull(), token);
        case Kind::END_OF_INPUT:
            return nullptr;
        default:
            // Tokens with no class of their own still become a plain object, so the caller sees
            // that something stood there.
            return Spanning(new PDFObj(PDF_OBJ), token);
        }
    }
}

// Gives the next token that counts and leaves it unread, dropping end-of-file markers on the way.
// Without it ParseObject would turn such a marker into a PDFEOFFooter element.
PDFToken PDFParser::PeekInside()
{
    // Inside an array or a dictionary an end-of-file marker is a comment
    // like any other.
    for (;;) {
        PDFToken token = m_tokenizer.Peek(true);
        if (!token.Is(Kind::EOF_MARKER))
            return token;
        m_tokenizer.Pop();
    }
}

// With restore set, the stream returns to its old position after the object is read; otherwise it
// stays behind the object.
PDFObj* PDFParser::ParseObjectAt(uint32_t offset, bool restore)
{
    CheckStream();
    Restorer back(m_tokenizer, StreamPosition(), restore);
    BindAt(offset);
    return ParseObject();
}

PDFArray* PDFParser::ParseArray(const PDFToken& opening)
{
    // Held until the method returns, so an array within an array counts one level deeper and the
    // nesting stays bounded.
    NestingDepth::Level level;
    auto array = std::make_unique<PDFArray>();
    array->SetByteOffsetUnchecked(opening.GetOffset());
    // The closing token is only peeked at here and is taken after the loop, where its end gives
    // the size.
    while (!PeekInside().Is(Kind::ARRAY_END)) {
        PDFObj* item = ParseObject();
        // Null is the end of input, so an array that is never closed fails here and doesn't loop
        // forever.
        if (item == nullptr)
            Fail(L"Failed to parse array element");
        array->AddUnchecked(item);
    }
    PDFToken closing = m_tokenizer.Next(true);
    array->SetByteSizeUnchecked(EndOf(closing) - opening.GetOffset());
    return array.release();
}

// Reads key and value pairs up to the closing token, which is left for the caller. The caller owns
// the values returned.
PDFDictEntries PDFParser::ParseEntries()
{
    PendingEntries entries;
    while (!PeekInside().Is(Kind::DICT_END)) {
        PDFToken key = m_tokenizer.Next(true);
        if (!key.Is(Kind::NAME))
            Fail(L"Failed to parse dictionary element");
        // Called only for its effect: it drops an end-of-file marker between the key and its
        // value.
        PeekInside();
        PDFObj* value = ParseObject();
        if (value == nullptr)
            Fail(L"Failed to parse dictionary element");
        // A repeated key keeps the last value. For /A 1 /A 2 the slot already holds the 1, which
        // is deleted before the 2 goes in; for a new key the slot is null and the delete does
        // nothing.
        PDFObj*& slot = entries.Get()[PDFName(&key).GetValue()];
        delete slot;
        slot = value;
    }
    // The copy shares the pointers, so the pending set must let go of them or its destructor would
    // free what is being returned.
    PDFDictEntries taken = entries.Get();
    entries.Release();
    return taken;
}

// Handles plain dictionaries, streams and trailers, which differ only in the keyword before or
// after the entries.
PDFObj* PDFParser::ParseDictionary(const PDFToken& opening)
{
    NestingDepth::Level level;
    const bool trailer = opening.Is(Kind::TRAILER);
    // The trailer keyword was the opening token, so the dictionary's own opening still has to be
    // consumed.
    if (trailer && !m_tokenizer.Next(true).Is(Kind::DICT_BEGIN))
        Fail(L"Trailer token is not followed by dictionary");
    PendingEntries entries;
    entries.Get() = ParseEntries();
    // Takes the closing token that ParseEntries left unread.
    const uint32_t dictEnd = EndOf(m_tokenizer.Next(true));
    // Only a look ahead: for a plain dictionary this token belongs to whatever follows, and for a
    // stream MakeStream removes it.
    if (m_tokenizer.Peek(true).Is(Kind::STREAM)) {
        if (trailer)
            Fail(L"Trailer can't be stream");
        return MakeStream(opening, entries.Get(), dictEnd);
    }
    if (!trailer)
        return MakeDictionary(opening, entries.Get(), dictEnd);
    auto trailerObj = std::make_unique<PDFTrailer>(&opening);
    trailerObj->SetEntries(entries.Get());
    entries.Release();
    trailerObj->SetByteOffsetUnchecked(opening.GetOffset());
    trailerObj->SetByteSizeUnchecked(dictEnd - opening.GetOffset());
    return trailerObj.release();
}

// Takes over the values in entries and empties the caller's map. If no class fits, the map is left
// full and the caller's PendingEntries frees them.
PDFDictionary* PDFParser::MakeDictionary(const PDFToken& opening, PDFDictEntries& entries, uint32_t dictEnd)
{
    std::unique_ptr<PDFDictionary> dict(Classify(kDictionaryClasses, entries, m_pDoc));
    if (!dict)
        Fail(L"Dictionary doesn't complain requirements");
    // The document is set before the entries go in, so it is already known while SetDict works on
    // them.
    dict->SetDoc(m_pDoc);
    dict->SetDict(entries, true);
    entries.clear(); // the dictionary owns the values now
    dict->SetByteOffsetUnchecked(opening.GetOffset());
    dict->SetByteSizeUnchecked(dictEnd - opening.GetOffset());
    return dict.release();
}

// Follows the same ownership rule as MakeDictionary, then reads the data and the closing keyword.
// The size first covers the dictionary alone and is widened at the end to include endstream.
PDFDictionary* PDFParser::MakeStream(const PDFToken& opening, PDFDictEntries& entries, uint32_t dictEnd)
{
    std::unique_ptr<PDFDictionary> stream(Classify(kStreamClasses, entries, m_pDoc));
    if (!stream)
        Fail(L"Stream doesn't complain requirements");
    stream->SetByteOffsetUnchecked(opening.GetOffset());
    stream->SetDoc(m_pDoc);
    stream->SetDict(entries, true);
    entries.clear(); // the stream owns the values now
    stream->SetByteSizeUnchecked(dictEnd - opening.GetOffset());
    // The keyword, then the end of line that the data follows.
    m_tokenizer.Pop();
    // Passing false keeps the end of line as a token of its own; it has to be consumed exactly
    // here, because the data is counted from the next byte.
    m_tokenizer.Next(false);
    ReadStreamData(*stream);
    PDFToken closing = m_tokenizer.Next(true);
    if (!closing.Is(Kind::ENDSTREAM))
        Fail(L"Failed to parse stream data, closing element not found where expected");
    stream->SetByteSizeUnchecked(EndOf(closing) - opening.GetOffset());
    return stream.release();
}

// Expects the tokenizer to stand on the first data byte and leaves it just behind the last one.
void PDFParser::ReadStreamData(PDFDictionary& stream)
{
    static const wchar_t kBadLength[] = L"Failed to parse stream. Length is not a non-negative integer";
    if (stream.GetEntry(L"F") != nullptr)
        Fail(L"External file stream content is not supported.");
    PDFObj* lengthEntry = stream.GetEntry(L"Length");
    if (lengthEntry == nullptr)
        Fail(L"Failed to parse stream. Length not found");
    // The Length is settled before a byte is read: a reference is fetched
    // through the document (which puts the stream back), and anything but a
    // non-negative integer ends the parse here. A reference to an object
    // whose value cannot be an integer fails without that object being read:
    // streams whose Length names the next stream are not read to the chain's
    // end at every link.
    // An object stream's Length is not stored in an object stream: read
    // from there, a chain of object streams would be read to the nesting
    // bound from each of them.
    if (const auto* reference = dynamic_cast<const PDFReferenceObj*>(lengthEntry)) {
        const auto* type = dynamic_cast<const PDFName*>(stream.GetEntry(L"Type"));
        const bool objectStream = type != nullptr && type->GetValue() == L"ObjStm";
        // Without a document there is nobody to ask, and the resolving below decides alone.
        if (m_pDoc != nullptr &&
            !m_pDoc->MayBeInteger(reference->GetValue().GetNumber(), reference->GetRevision(), objectStream))
            Fail(objectStream ? L"Failed to parse object stream. Its Length is not an integer outside object streams"
                              : kBadLength);
    }
    PDFInteger* length = nullptr;
    try {
        length = ResolvePDFObj<PDFInteger>(lengthEntry, m_pDoc);
    } catch (const PDFException& e) {
        // A depth error passes through unchanged so that outer callers can still recognise it;
        // other failures are wrapped with their cause attached.
        if (NestingDepth::IsDepthError(e))
            throw;
        throw PDFException(kBadLength, PDFErr::ParserFailed, L"Unknown", L"Unknown", &e);
    }
    if (length == nullptr || length->GetValue() < 0)
        Fail(kBadLength);
    // The tokenizer reads in chunks: a Length past the data fails (46) having
    // allocated no more than the data there is.
    PDFToken data = m_tokenizer.ReadStreamData(length->GetValue());
    // The cast is unchecked, so each class listed in kStreamClasses has to derive from
    // PDFStreamContent.
    static_cast<PDFStreamContent&>(stream).SetData(data.GetBytes());
}

// Joins the keyword and the integer after it into one object that spans both.
PDFStartxref* PDFParser::ParseStartxref(const PDFToken& opening)
{
    auto startxref = std::make_unique<PDFStartxref>(&opening);
    startxref->SetByteOffsetUnchecked(opening.GetOffset());
    PDFToken value = m_tokenizer.Next(true);
    if (!value.Is(Kind::INTEGER))
        Fail(L"Startxref offset is not integer");
    startxref->SetValue(value.GetIntValue());
    startxref->SetByteSizeUnchecked(EndOf(value) - opening.GetOffset());
    return startxref.release();
}

// Reads subsections until the trailer keyword, which stays unread for the next ParseObject call.
PDFXRefSection* PDFParser::ParseXRefSection(const PDFToken& opening)
{
    auto section = std::make_unique<PDFXRefSection>();
    section->SetByteOffsetUnchecked(opening.GetOffset());
    // A section without subsections spans just the keyword; otherwise this moves on to the end of
    // the last line read.
    uint32_t lastEnd = EndOf(opening);
    while (!m_tokenizer.Peek(true).Is(Kind::TRAILER)) {
        int32_t first = 0;
        int32_t count = 0;
        if (!m_tokenizer.NextInteger(false, first))
            Fail(L"Next token shall be integer (object number) and it is not");
        if (!m_tokenizer.NextInteger(false, count))
            Fail(L"Next token shall be integer (records count) and it is not");
        PDFToken eol = m_tokenizer.Next(false);
        if (!eol.Is(Kind::EOL))
            Fail(L"EOL missing.");
        lastEnd = EndOf(eol);
        const auto start = static_cast<uint32_t>(first);
        const uint32_t stop = start + static_cast<uint32_t>(count);
        // The subsection line "3 2" covers objects 3 and 4. A count of 0 adds nothing, and the
        // next line is taken as a new subsection.
        for (uint32_t number = start; number < stop; ++number) {
            XRefEntry entry;
            if (!m_tokenizer.NextInteger(false, entry.offset))
                Fail(L"Offset shall be integer");
            if (!m_tokenizer.NextInteger(false, entry.generation))
                Fail(L"GenNum shall be integer");
            PDFToken flag = m_tokenizer.Next(false);
            if (!flag.Is(Kind::XREF_FLAG))
                Fail(L"Flag shall be XREF_FLAG");
            // Only the flag "n" marks an entry in use; another flag that passes as XREF_FLAG
            // counts as free.
            entry.free = flag.GetText() != L"n";
            PDFToken entryEol = m_tokenizer.Next(false);
            if (!entryEol.Is(Kind::EOL))
                Fail(L"XRefSection: EOL missing");
            lastEnd = EndOf(entryEol);
            section->AddUnchecked(number, entry);
        }
    }
    section->SetByteSizeUnchecked(lastEnd - opening.GetOffset());
    return section.release();
}

// Reads "12 0 obj" and reports whether it was there. The header is filled only when all checks
// pass, but tokens already read are not given back on failure.
bool PDFParser::ParseObjectHeader(ObjectHeader& header)
{
    CheckStream();
    try {
        PDFToken number = m_tokenizer.Next(true);
        if (!number.Is(Kind::INTEGER))
            return false;
        int32_t generation = 0;
        if (!m_tokenizer.NextInteger(true, generation))
            return false;
        if (!m_tokenizer.Next(true).Is(Kind::OBJ))
            return false;
        if (number.GetIntValue() < 0 || generation < 0)
            return false;
        header.objectNumber = static_cast<uint32_t>(number.GetIntValue());
        header.generationNumber = static_cast<uint32_t>(generation);
        // The object starts at its number, not at its value; ParseIndirectObject measures from
        // here.
        header.byteOffset = number.GetOffset();
        return true;
    } catch (const PDFException&) {
        // Bytes that make no tokens are no header either.
        return false;
    }
}

bool PDFParser::ParseObjectHeaderAt(uint32_t offset, ObjectHeader& header)
{
    CheckStream();
    BindAt(offset);
    return ParseObjectHeader(header);
}

// A probe that leaves the stream where it was. Only the object number is compared, not the
// generation.
bool PDFParser::IsObjectAt(uint32_t offset, uint32_t objectNumber)
{
    CheckStream();
    Restorer back(m_tokenizer, StreamPosition(), true);
    ObjectHeader header;
    return ParseObjectHeaderAt(offset, header) && header.objectNumber == objectNumber;
}

// Looks at the first token of the value without parsing it. False is a definite no; true also
// covers doubt, so a real read still has to confirm it.
bool PDFParser::ValueMayBeIntegerAt(uint32_t offset, uint32_t objectNumber, PDFObjectId& referenced)
{
    referenced = PDFObjectId();
    CheckStream();
    Restorer back(m_tokenizer, StreamPosition(), true);
    try {
        ObjectHeader header;
        // Another object or no header at this offset proves nothing about the value, hence true.
        if (!ParseObjectHeaderAt(offset, header) || header.objectNumber != objectNumber)
            return true;
        const PDFToken value = m_tokenizer.Peek(true);
        if (value.Is(Kind::REFERENCE))
            referenced = value.GetObjectId();
        // "7 0 obj 120" gives true, "7 0 obj 9 0 R" gives true with 9 0 in referenced for the
        // caller to follow, and a value that opens a dictionary gives false.
        return value.Is(Kind::INTEGER) || value.Is(Kind::REFERENCE);
    } catch (const PDFException&) {
        return true; // a damaged value: its reading reports it
    }
}

// Null means that no header was found or the input ended before the value; damage inside the value
// throws. The endobj after a value is not consumed.
PDFObj* PDFParser::ParseIndirectObject(bool decrypt)
{
    ObjectHeader header;
    if (!ParseObjectHeader(header))
        return nullptr;
    std::unique_ptr<PDFObj> value(ParseObject());
    if (!value)
        return nullptr;
    // The size is set before the offset because it needs the old one: a value at 108 of 20 bytes
    // with its header at 100 gets 108 + 20 - 100 = 28.
    value->SetByteSize(value->GetByteOffset() + value->GetByteSize() - header.byteOffset);
    value->SetByteOffset(header.byteOffset);
    value->SetObjectNumber(header.objectNumber);
    value->SetGenerationNumber(header.generationNumber);
    value->SetIsDirect(false);
    // Comes after the object and generation numbers are set, since PDF encryption can derive an
    // object's key from them.
    if (decrypt && m_pDoc != nullptr && m_pDoc->IsEncrypted())
        value->Decrypt();
    return value.release();
}

PDFObj* PDFParser::ParseIndirectObjectAt(uint32_t offset, bool restore, bool decrypt)
{
    CheckStream();
    Restorer back(m_tokenizer, StreamPosition(), restore);
    BindAt(offset);
    return ParseIndirectObject(decrypt);
}

} // namespace QelPDFCoreLib
