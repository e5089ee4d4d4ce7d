/*
 * Adds a signature field to a document, saves the document incrementally and then fills in the
 * byte range directly in the saved bytes. CheckSettings belongs before InsertSignature, which
 * needs the appearance to be set and its negative offsets resolved. InsertSignature registers each
 * object before linking it, because references are made from object numbers. The PDFSignatureInfo
 * it returns is what the caller uses to fetch the signed bytes and store the signature value.
 */
#include "pdfcore/PDFSigner.h"

#include "pdfcore/ErrorReporting.h"
#include "pdfcore/LogChannel.h"
#include "pdfcore/PDFArray.h"
#include "pdfcore/PDFDictionary.h"
#include "pdfcore/PDFDoc.h"
#include "pdfcore/PDFException.h"
#include "pdfcore/PDFFile.h"
#include "pdfcore/PDFFormXO.h"
#include "pdfcore/PDFInteger.h"
#include "pdfcore/PDFName.h"
#include "pdfcore/PDFPage.h"
#include "pdfcore/PDFReferenceObj.h"
#include "pdfcore/PDFResolve.h"
#include "pdfcore/PDFSignatureAppearance.h"
#include "pdfcore/PDFSignatureDictionary.h"
#include "pdfcore/PDFString.h"

#include <algorithm>
#include <cstdlib>
#include <ctime>
#include <cwctype>
#include <memory>

namespace QelPDFCoreLib {
namespace {

// A reference to an indirect object of the document.
PDFReferenceObj* ReferenceTo(PDFObj* obj)
{
    // The object must already have been added to the document, as its number is read here.
    return new PDFReferenceObj(obj->GetObjectNumber(), obj->GetGenerationNumber());
}

// The number after the prefix: leading white space skipped, digits up to
// the first other character; 0 when there are none.
uint64_t NumberAfter(const std::wstring& name, size_t at)
{
    while (at < name.size() && std::iswspace(name[at]))
        ++at;
    uint64_t value = 0;
    // Capped after each digit, so a long run of digits cannot overflow and the caller can still
    // add 1.
    for (; at < name.size() && name[at] >= L'0' && name[at] <= L'9'; ++at)
        value = std::min<uint64_t>(value * 10 + static_cast<uint64_t>(name[at] - L'0'), UINT32_MAX);
    return value;
}

} // namespace

PDFSigner::PDFSigner() : m_pLog(std::make_unique<LogChannel>(L"QelPDFCore.PDFSigner")) {}

PDFSigner::~PDFSigner() = default;

void PDFSigner::CheckSettings(PDFDoc* doc)
{
    if (m_filter.empty())
        ThrowCoreError(*m_pLog, 3, L"Filter is not set");
    if (m_subfilter.empty())
        ThrowCoreError(*m_pLog, 3, L"SubFilter is not set");
    if (!m_appearance)
        ThrowCoreError(*m_pLog, 3, L"Signature Appearance is NULL");
    // Also turns negative offsets into final ones inside the stored appearance.
    m_appearance->CheckPosition(doc);
}

void PDFSigner::SetContentsByteSize(int32_t size)
{
    // Takes effect at the next InsertSignature. A negative size is treated there as 0, which
    // leaves room for an empty value only.
    m_contentsByteSize = size;
    m_pLog->LogF(2, L"ContentsByteSize updated to: %d", size);
}

void PDFSigner::SetAppearance(const PDFSignatureAppearance& appearance)
{
    // Keeps a copy, so later changes to the caller's object have no effect here; an earlier copy
    // is freed.
    m_appearance.reset(appearance.Clone());
}

// Takes the highest number already used after the prefix and adds 1. With the prefix "Sig", the
// names "Sig1", "Sig 7" and "Sig3x" count as 1, 7 and 3, so the result is "Sig8".
std::wstring PDFSigner::UniqueFieldName(PDFDoc*, const std::vector<std::wstring>& names)
{
    const std::wstring prefix = GetFieldNamePrefix();
    uint64_t next = 1;
    for (const std::wstring& name : names)
        if (name.compare(0, prefix.size(), prefix) == 0) {
            const uint64_t number = NumberAfter(name, prefix.size());
            if (number >= next)
                next = number + 1;
        }
    std::wstring candidate = prefix + std::to_wstring(next);
    int collisions = 0;
    // A clash is still possible because of the cap in NumberAfter: "Sig4294967296" counts as
    // 4294967295, so the candidate becomes that very name. A random suffix is then appended, and
    // the twentieth clash ends in an error.
    for (const std::wstring& name : names) {
        if (name != candidate || collisions == 20)
            continue;
        std::srand(static_cast<unsigned>(std::time(nullptr)));
        candidate += L"_" + std::to_wstring(std::rand() % 10000 + 1);
        ++collisions;
    }
    if (collisions == 20)
        ThrowCoreError(*m_pLog, 9, L"Failed to generate unique field name 20 times!!! Something is wrong...");
    return candidate;
}

// Works in a fixed order: signature dictionary with placeholders, field and page links, save, then
// the real byte range. Offsets exist only after the save, and after it nothing may change the
// length of the file.
PDFSignatureInfo PDFSigner::InsertSignature(PDFDoc* doc)
{
    AddExtensions(doc);
    PDFSignatureDictionary* sig = CreateSignatureDictionary();
    doc->AddNewObject(sig);
    sig->SetSubFilter(m_subfilter);
    sig->SetFilter(m_filter);
    auto* byteRange = new PDFArray();
    // The largest int32_t has ten digits. The final numbers are int32_t as well, so none of them
    // can need more room.
    for (int i = 0; i < 4; ++i)
        byteRange->Add(new PDFInteger(2147483647));
    sig->SetByteRange(byteRange);
    // The extra byte is the one SetSignatureContents holds back, so a value of exactly
    // m_contentsByteSize bytes fits.
    sig->SetContents(PDFBytes(static_cast<size_t>(std::max(m_contentsByteSize, 0)) + 1, 0));

    PDFDictionary* catalog = doc->GetRoot(-1);
    auto* acroForm = ResolvePDFObj<PDFDictionary>(catalog->GetEntry(L"AcroForm"), doc);
    // A document without a form gets one here, and the same goes for the Fields array below;
    // existing ones are extended.
    if (acroForm == nullptr) {
        m_pLog->Debug(L"AcroForm doesn't exists - let's create it");
        acroForm = new PDFDictionary();
        doc->AddNewObject(acroForm);
        catalog->SetDictEntry(L"AcroForm", ReferenceTo(acroForm), true);
    }
    auto* fields = ResolvePDFObj<PDFArray>(acroForm->GetEntry(L"Fields"), doc);
    if (fields == nullptr) {
        m_pLog->Debug(L"Fields doesn't exists - let's create it");
        fields = new PDFArray();
        doc->AddNewObject(fields);
        acroForm->SetDictEntry(L"Fields", ReferenceTo(fields), true);
    }
    m_pLog->Debug(L"Let's find signature field name");
    std::vector<std::wstring> names;
    // Fields without a usable name cannot clash and are left out.
    for (PDFObj* item : fields->GetValue())
        if (auto* field = ResolvePDFObj<PDFDictionary>(item, doc)) {
            // A name that does not decode cannot be the one made here.
            std::wstring name;
            if (TryGetStringObjText(field->GetEntry(L"T"), doc, name) && !name.empty())
                names.push_back(name);
        }
    const std::wstring fieldName = UniqueFieldName(doc, names);

    // Form field and widget annotation share this one dictionary, which is why it is referenced
    // both from Fields and from the page's Annots.
    auto* field = new PDFDictionary();
    doc->AddNewObject(field);
    fields->Add(ReferenceTo(field));
    field->SetDictEntry(L"FT", new PDFName(L"Sig"), true);
    field->SetDictEntry(L"Type", new PDFName(L"Annot"), true);
    field->SetDictEntry(L"Subtype", new PDFName(L"Widget"), true);
    auto* title = new PDFLiteralString();
    title->SetTextString(fieldName);
    field->SetDictEntry(L"T", title, true);
    field->SetDictEntry(L"V", ReferenceTo(sig), true);
    field->SetDictEntry(L"F", new PDFInteger(132), true);
    field->SetDictEntry(L"Rect", m_appearance->CreateSignatureRectangle(doc), true);
    // The appearance first: its failure leaves nothing of this dictionary behind.
    PDFFormXO* appearance = m_appearance->PrepareAppearanceObj(doc);
    auto* ap = new PDFDictionary();
    ap->SetDictEntry(L"N", ReferenceTo(appearance), true);
    field->SetDictEntry(L"AP", ap, true);

    PDFInteger* sigFlags = nullptr;
    // A SigFlags entry that cannot be read as an integer is treated like a missing one and
    // replaced.
    try {
        sigFlags = ResolvePDFObj<PDFInteger>(acroForm->GetEntry(L"SigFlags"), doc);
    } catch (const PDFException&) {
        sigFlags = nullptr;
    }
    if (sigFlags != nullptr && sigFlags->GetValue() == 3) {
        // Three cases: 3 is left alone, another editable value is changed in place, and anything
        // else gets a new entry.
        m_pLog->Debug(L"SigFlags value unchanged");
    } else if (sigFlags != nullptr && sigFlags->isEditable()) {
        m_pLog->Debug(L"Changing SigFlags value");
        sigFlags->SetValue(3);
    } else {
        acroForm->SetDictEntry(L"SigFlags", new PDFInteger(3), true);
        m_pLog->Debug(L"Creating SigFlags");
    }

    PDFPage* page = doc->GetPage(m_appearance->GetPageNumber(), -1);
    if (page == nullptr)
        ThrowCoreError(*m_pLog, 10, L"Requested page number not found");
    field->SetDictEntry(L"P", ReferenceTo(page), true);
    auto* annots = ResolvePDFObj<PDFArray>(page->GetEntry(L"Annots"), doc);
    if (annots == nullptr) {
        annots = new PDFArray();
        doc->AddNewObject(annots);
        page->SetDictEntry(L"Annots", ReferenceTo(annots), true);
    }
    annots->Add(ReferenceTo(field));

    PDFFile* file = doc->GetFile();
    // Everything must be linked by now. The save also gives the objects the byte offsets and sizes
    // read below.
    file->SaveChangesIncrementally(true, sig->GetObjectNumber());
    if (m_pLog->IsDebugEnabled())
        m_pLog->LogF(1, L"Prepared signature dictionary: %ls", sig->DebugText(0, false).c_str());

    // The ByteRange names every byte of the new file but the Contents string;
    // its placeholder is as wide as the widest value, so nothing moves.
    PDFHexString* contents = sig->GetContents();
    PDFBytes& bytes = file->GetBytes();
    // Offset and size take in the brackets of the hex string, so they lie outside the signed bytes
    // too. A hole at 1000 that is 2000 bytes long in a file of 5000 gives [0 1000 3000 2000].
    const uint32_t holeStart = contents->GetByteOffset();
    const uint32_t holeEnd = holeStart + contents->GetByteSize();
    // Read before the array is changed and encoded again, since encoding records a new position
    // and size.
    const uint32_t oldSize = byteRange->GetByteSize();
    uint32_t offset = byteRange->GetByteOffset();
    const uint32_t at = offset;
    // Fetched before SetValue replaces them, so the old integers can be deleted afterwards.
    const std::vector<PDFObj*> placeholders = byteRange->GetValue();
    byteRange->SetValue({new PDFInteger(0), new PDFInteger(static_cast<int32_t>(holeStart)),
                         new PDFInteger(static_cast<int32_t>(holeEnd)),
                         new PDFInteger(static_cast<int32_t>(bytes.size() - holeEnd))});
    for (PDFObj* item : placeholders)
        delete item;
    PDFBytes encoded = byteRange->Encode(offset, false);
    if (encoded.size() > oldSize)
        ThrowCoreError(*m_pLog, 70, L"New byterange is larger than prepared byterange - something is very wrong");
    // Blanks after the closing bracket are plain white space in PDF, so the shorter array fills
    // the old space and all later offsets stay valid.
    encoded.resize(oldSize, ' ');
    // The size before padding no longer fits the file, so size and offset are set back to the full
    // space.
    byteRange->SetByteSize(oldSize);
    byteRange->SetByteOffset(at);
    std::copy(encoded.begin(), encoded.end(), bytes.begin() + at);
    // The new numbers are already in the file bytes, so the dictionary does not count as changed.
    sig->ClearDirty();
    if (m_pLog->IsDebugEnabled())
        m_pLog->LogF(1, L"New byteRange array: %ls", byteRange->DebugText(0, false).c_str());
    LogSettings();
    // The signed end is the file size, which equals the end of the second range: holeEnd + (size -
    // holeEnd).
    return PDFSignatureInfo(static_cast<int32_t>(bytes.size()), sig, fieldName);
}

} // namespace QelPDFCoreLib
