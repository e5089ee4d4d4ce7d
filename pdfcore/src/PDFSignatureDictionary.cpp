/*
 * Holds the entries of a PDF signature: it validates them by key, writes them out with Contents
 * left unencrypted, and offers typed setters and getters. The setters check that the object is
 * editable, then pass through Set, which manages ownership and names the key when an entry is
 * refused. PDFSigner fills in Contents and ByteRange as placeholders, and PDFSignatureInfo reads
 * both back to find the signed bytes and the hole for the signature value.
 */
#include "pdfcore/PDFSignatureDictionary.h"

#include "EntryRules.h"
#include "pdfcore/NestingDepth.h"
#include "pdfcore/PDFArray.h"
#include "pdfcore/PDFEntryMap.h"
#include "pdfcore/PDFException.h"
#include "pdfcore/PDFInteger.h"
#include "pdfcore/PDFName.h"
#include "pdfcore/PDFResolve.h"
#include "pdfcore/PDFSingleTypeArray.h"
#include "pdfcore/PDFString.h"

#include <memory>

namespace QelPDFCoreLib {
namespace {

const wchar_t kClass[] = L"PDFSignatureDictionary";
// InitEntries gives each of these keys a starting value, so the two lists should be changed
// together.
const rules::KeyList kMandatory = {L"Filter", L"Contents", L"ByteRange"};

// An array of integers with an even count of at least two.
bool IsByteRangeArray(const PDFObj* value, PDFDoc* doc)
{
    // The numbers come in pairs of offset and length, hence the even count: four integers pass,
    // three do not. A value that fails to resolve counts as invalid instead of raising an error.
    try {
        PDFArray* array = ResolvePDFObj<PDFArray>(const_cast<PDFObj*>(value), doc);
        if (array == nullptr || array->GetSize() < 2 || array->GetSize() % 2 != 0)
            return false;
        for (PDFObj* item : array->GetValue())
            if (!rules::IsInteger(item, doc))
                return false;
        return true;
    } catch (const PDFException& e) {
        // Running too deep in nested objects says nothing about this value, so that error goes on
        // to the caller and is not turned into false.
        if (NestingDepth::IsDepthError(e))
            throw;
        return false;
    }
}

} // namespace

PDFBytes PDFSignatureDictionary::Encode(uint32_t& offset, bool encrypt)
{
    CheckEditable(kClass, L"Encode");
    // The start offset is noted before any entry is written and the size afterwards. Later steps
    // patch the saved file by such recorded positions.
    BeginEncode(offset);
    PDFBytes out;
    // The choice is made per key: with encrypt set, every entry but Contents is encrypted; without
    // it, none is.
    AppendEncodedEntries(
        out, GetEntries(), offset, [this, encrypt](const std::wstring& key) { return IsEncryptedEntry(key) && encrypt; },
        L"M");
    EndEncode(out.size());
    return out;
}

bool PDFSignatureDictionary::IsEncryptedEntry(const std::wstring& key) const
{
    // Contents has to be plain because PDFSignatureInfo::SetSignatureContents overwrites it in the
    // finished file with an unencrypted hex string.
    return key != L"Contents";
}

// The base class rules come first, then the type that the key demands. Keys not named here pass
// once the base class accepts them.
bool PDFSignatureDictionary::IsValidEntry(const std::wstring& key, const PDFObj* value) const
{
    if (!PDFDictionary::IsValidEntry(key, value))
        return false;
    PDFDoc* doc = GetDoc();
    if (key == L"Filter" || key == L"SubFilter")
        return rules::IsName(value, doc);
    // Only the hex form will do: its written length is two digits per byte plus two brackets,
    // which PDFSignatureInfo uses to match the hole in the byte range.
    if (key == L"Contents")
        return IsTypeof<PDFHexString>(const_cast<PDFObj*>(value), doc);
    if (key == L"ByteRange")
        return IsByteRangeArray(value, doc);
    if (rules::IsOneOf(key, {L"Name", L"Location", L"Reason", L"ContactInfo", L"M"}))
        return rules::IsString(value, doc);
    return true;
}

bool PDFSignatureDictionary::IsValidDict(const PDFDictEntries& entries) const
{
    return rules::HasValidEntriesAndKeys(*this, entries, kMandatory);
}

bool PDFSignatureDictionary::IsMandatoryEntry(const std::wstring& key) const
{
    return rules::IsOneOf(key, kMandatory) || PDFDictionary::IsMandatoryEntry(key);
}

void PDFSignatureDictionary::InitEntries()
{
    SetDictEntryUnchecked(L"Filter", new PDFName(L""), true);
    SetDictEntryUnchecked(L"Contents", new PDFHexString(PDFBytes()), true);
    // [0 0] is the shortest array that IsByteRangeArray accepts.
    auto* byteRange = new PDFSingleTypeArray<PDFInteger, int>();
    byteRange->Add(0).Add(0);
    SetDictEntryUnchecked(L"ByteRange", byteRange, true);
}

// Most setters call this before they create the value, so a refusal leaves nothing to free.
void PDFSignatureDictionary::CheckSetter(const wchar_t* method) const
{
    if (!isEditable())
        throw PDFException(L"Object is not editable", PDFErr::Wrapped, kClass, method);
}

// Takes ownership of the value whatever happens. It is let go only after SetDictEntry has
// returned, so a refused value is deleted here and the caller must not touch it again.
void PDFSignatureDictionary::Set(const wchar_t* key, PDFObj* value, bool replace, const wchar_t* method)
{
    std::unique_ptr<PDFObj> owned(value);
    try {
        SetDictEntry(key, value, replace);
        owned.release();
    } catch (const PDFException& e) {
        throw PDFException(std::wstring(L"Can't set ") + key, kClass, method, &e);
    }
}

// The string is built inside its own try block, so text that cannot be represented in the given
// type is reported under the key, just like a refused entry.
void PDFSignatureDictionary::SetText(const wchar_t* key, const std::wstring& text, int32_t type, bool replace,
                                     const wchar_t* method)
{
    CheckSetter(method);
    std::unique_ptr<PDFLiteralString> value;
    try {
        value = std::make_unique<PDFLiteralString>(text, type);
    } catch (const PDFException& e) {
        throw PDFException(std::wstring(L"Can't set ") + key, kClass, method, &e);
    }
    Set(key, value.release(), replace, method);
}

void PDFSignatureDictionary::SetFilter(const std::wstring& name, bool replace)
{
    CheckSetter(L"SetFilter");
    Set(L"Filter", new PDFName(name), replace, L"SetFilter");
}

void PDFSignatureDictionary::SetSubFilter(const std::wstring& name, bool replace)
{
    CheckSetter(L"SetSubFilter");
    Set(L"SubFilter", new PDFName(name), replace, L"SetSubFilter");
}

void PDFSignatureDictionary::SetByteRange(PDFArray* array, bool replace)
{
    // The array comes from the caller, so it is held before the editability check; otherwise it
    // would leak when that check throws.
    std::unique_ptr<PDFArray> owned(array);
    CheckSetter(L"SetByteRange");
    Set(L"ByteRange", owned.release(), replace, L"SetByteRange");
}

// The number of bytes given before saving fixes the room for the signature value, since the hole
// cannot grow in the saved file.
void PDFSignatureDictionary::SetContents(const PDFBytes& bytes, bool replace)
{
    CheckSetter(L"SetContents");
    Set(L"Contents", new PDFHexString(bytes), replace, L"SetContents");
}

void PDFSignatureDictionary::SetM(const std::wstring& text, bool replace)
{
    // A date is made of ASCII characters only, unlike the free text in the fields below.
    SetText(L"M", text, ASCIIString, replace, L"SetM");
}

void PDFSignatureDictionary::SetName(const std::wstring& text, bool replace)
{
    SetText(L"Name", text, TextString, replace, L"SetName");
}

void PDFSignatureDictionary::SetReason(const std::wstring& text, bool replace)
{
    SetText(L"Reason", text, TextString, replace, L"SetReason");
}

void PDFSignatureDictionary::SetLocation(const std::wstring& text, bool replace)
{
    SetText(L"Location", text, TextString, replace, L"SetLocation");
}

void PDFSignatureDictionary::SetContactInfo(const std::wstring& text, bool replace)
{
    SetText(L"ContactInfo", text, TextString, replace, L"SetContactInfo");
}

// Returns the entry's own object and not a copy, because callers also need its byte offset and
// size in the file.
PDFHexString* PDFSignatureDictionary::GetContents()
{
    return ResolvePDFObj<PDFHexString>(GetEntry(L"Contents"), GetDoc());
}

PDFBytes PDFSignatureDictionary::GetContentsValue()
{
    PDFHexString* contents = GetContents();
    if (contents == nullptr)
        throw PDFException(L"Contents entry doesn't exist", PDFErr::Wrapped, kClass, L"GetContentsValue");
    // Includes any zero padding. Right after SetSignatureContents it still gives the signer's
    // zeros, since that method changes the file bytes and not this object.
    return contents->GetByteString();
}

// A missing SubFilter and one of the wrong type both give an empty string, whereas GetM and
// GetByteRangeValue throw when their entry is missing.
std::wstring PDFSignatureDictionary::GetSubFilter()
{
    PDFObj* entry = GetEntry(L"SubFilter");
    if (!rules::IsName(entry, GetDoc()))
        return std::wstring();
    PDFName* name = ResolvePDFObj<PDFName>(entry, GetDoc());
    return name == nullptr ? std::wstring() : name->GetValue();
}

int64_t PDFSignatureDictionary::GetM()
{
    PDFObj* entry = GetEntry(L"M");
    if (entry == nullptr)
        throw PDFException(L"M entry doesn't exist", PDFErr::Wrapped, kClass, L"GetM");
    return GetStringObjDate(entry, GetDoc());
}

PDFByteRange PDFSignatureDictionary::GetByteRangeValue()
{
    PDFObj* entry = GetEntry(L"ByteRange");
    if (entry == nullptr)
        throw PDFException(L"ByteRange entry doesn't exist", PDFErr::Wrapped, kClass, L"GetByteRangeValue");
    return PDFByteRange(entry, GetDoc());
}

} // namespace QelPDFCoreLib
