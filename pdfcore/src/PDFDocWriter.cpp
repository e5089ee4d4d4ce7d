// The incremental update of a document: the loaded bytes, every changed
// object of the update revision, the marker line, the cross-reference data
// (a table and trailer, or a stream for files read from streams only),
// startxref and the end-of-file marker.
#include "pdfcore/PDFDoc.h"

#include "pdfcore/LogChannel.h"
#include "pdfcore/PDFArray.h"
#include "pdfcore/PDFCoreLibrary.h"
#include "pdfcore/PDFException.h"
#include "pdfcore/PDFInteger.h"
#include "pdfcore/PDFName.h"
#include "pdfcore/PDFReferenceObj.h"
#include "pdfcore/PDFStartxref.h"
#include "pdfcore/PDFStreamContent.h"
#include "pdfcore/PDFTrailer.h"
#include "pdfcore/PDFXRefSection.h"
#include "pdfcore/XRefTable.h"

#include <limits>
#include <set>

namespace QelPDFCoreLib {
namespace {

const wchar_t kClass[] = L"PDFDoc";

[[noreturn]] void CopyFail(const wchar_t* text)
{
    throw PDFException(text, 18, kClass, L"copy_stream");
}

// Copies the whole input to the output; the number of bytes copied.
uint64_t CopyStream(std::istream& in, std::ostream& out)
{
    in.clear();
    if (!in.seekg(0, std::ios::end))
        CopyFail(L"istream::seekg() failed");
    const std::streamoff length = in.tellg();
    if (length < 0)
        CopyFail(L"istream::tellg() failed");
    if (!in.seekg(0, std::ios::beg))
        CopyFail(L"istream::seekg() failed");
    // Through the stream buffers, without a copy of the whole input between.
    if (length > 0 && !(out << in.rdbuf()))
        CopyFail(L"ostream::write() failed");
    if (out.bad() || out.fail())
        CopyFail(L"ostream::write() failed");
    in.clear();
    return static_cast<uint64_t>(length);
}

} // namespace

// The running state of one update: the output, the running position and the
// section of the new entries.
class PDFDoc::Writer {
public:
    Writer(std::ostream& out, uint64_t position) : m_out(out), m_nPosition(position) {}

    void Write(const PDFBytes& bytes)
    {
        m_out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
        Advance(bytes.size());
    }
    void Write(const std::string& text)
    {
        m_out.write(text.data(), static_cast<std::streamsize>(text.size()));
        Advance(text.size());
    }
    // The position for the encoders, which count in 32 bits.
    uint32_t& Position()
    {
        m_nEncoderPosition = static_cast<uint32_t>(m_nPosition);
        return m_nEncoderPosition;
    }
    // Takes over what an encoder wrote at Position().
    void WriteEncoded(const PDFBytes& bytes)
    {
        m_out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
        Advance(bytes.size());
    }
    uint32_t Offset() const { return static_cast<uint32_t>(m_nPosition); }
    PDFXRefSection& Section() { return m_section; }

private:
    void Advance(size_t bytes)
    {
        m_nPosition += bytes;
        // Offsets in the cross-reference data have 32 bits (10 digits).
        if (m_nPosition > static_cast<uint64_t>(std::numeric_limits<int32_t>::max()))
            throw PDFException(L"Document is too large for an incremental update", 2, kClass, L"WriteRevision");
    }

    std::ostream& m_out;
    uint64_t m_nPosition;
    uint32_t m_nEncoderPosition = 0;
    PDFXRefSection m_section;
};

void PDFDoc::WriteRevision(std::ostream& out, bool hasSignature, uint32_t signatureNumber)
{
    m_pLog->Debug(L"Entering <WriteRevision>");
    CheckIs();
    WriteUpdate(out, CopyStream(*m_pInput, out), hasSignature, signatureNumber);
}

void PDFDoc::WriteUpdate(std::ostream& out, uint64_t start, bool hasSignature, uint32_t signatureNumber)
{
    CheckIs();
    Writer writer(out, start);
    writer.Write(std::string("\n"));

    // The numbers that may need an entry: those of the update revision and
    // those whose newest record was repaired while loading.
    const int32_t update = m_pXRefTable->GetUpdateRevision();
    std::set<uint32_t> numbers;
    for (int32_t r = 0; r <= update; ++r)
        for (const auto& entry : m_pXRefTable->GetRevisionRecords(r))
            if (r == update || entry.second.repaired)
                numbers.insert(entry.first);

    std::vector<PDFObj*> written;
    const auto writeIfChanged = [&](uint32_t number) {
        const XRefRecords& updateRecords = m_pXRefTable->GetRevisionRecords(update);
        auto found = updateRecords.find(number);
        if (found != updateRecords.end() && found->second.object && found->second.object->IsDirty()) {
            PDFObj* obj = found->second.object.get();
            const PDFBytes bytes = obj->EncodeIndirect(writer.Position(), true);
            writer.WriteEncoded(bytes);
            writer.Write(std::string("\n"));
            written.push_back(obj);
            XRefEntry entry;
            entry.offset = static_cast<int32_t>(obj->GetByteOffset());
            entry.generation = static_cast<int32_t>(obj->GetGenerationNumber());
            writer.Section().AddUnchecked(number, entry);
            return;
        }
        for (int32_t r = update; r >= 0; --r) {
            const XRefRecords& records = m_pXRefTable->GetRevisionRecords(r);
            auto record = records.find(number);
            if (record == records.end())
                continue;
            if (record->second.repaired) {
                XRefEntry entry;
                entry.offset = static_cast<int32_t>(record->second.offset);
                entry.generation = static_cast<int32_t>(record->second.generation);
                entry.free = record->second.free;
                writer.Section().AddUnchecked(number, entry);
            }
            return;
        }
    };
    for (uint32_t number : numbers)
        if (!hasSignature || number != signatureNumber)
            writeIfChanged(number);
    if (hasSignature)
        writeIfChanged(signatureNumber);

    writer.Write(std::string("%Document signed by Qel signing technology. (QelPDFCore ") + PDFCoreVersion() + ")\n");
    const uint32_t xrefPos = writer.Offset();

    const auto fillTrailer = [&](auto& target) {
        target.Add(L"Prev", new PDFInteger(static_cast<int32_t>(m_nStartxref)));
        target.Add(L"Size", new PDFInteger(static_cast<int32_t>(m_pXRefTable->GetLastObjNum(-1) + 1)));
        for (const auto& key : {std::make_pair(L"Root", m_pXRefTable->FindLastRootObjNum(-1)),
                                std::make_pair(L"Info", m_pXRefTable->FindLastInfoObjNum(-1))}) {
            if (key.second == 0)
                continue;
            XRefRecord* record = m_pXRefTable->GetXRefRecord(key.second, -1, true);
            target.Add(key.first, new PDFReferenceObj(key.second, record != nullptr ? record->generation : 0));
        }
        for (const auto& entry : m_pXRefTable->FindLastTrailerContent(-1))
            target.Add(entry.first, entry.second->Clone());
    };

    if (m_bXRefStreamMode) {
        // A dictionary front for the stream's entries, so that both forms
        // fill their entries the same way.
        struct StreamEntries {
            PDFStreamContent* stream;
            void Add(const std::wstring& key, PDFObj* value) { stream->SetDictEntry(key, value, true); }
        };
        auto* stream = new PDFStreamContent();
        stream->SetIsDirect(false);
        stream->SetGenerationNumber(0);
        stream->SetDoc(this);
        const uint32_t number = m_pXRefTable->AddNewObject(stream);
        stream->ClearDirty();
        try {
            XRefEntry self;
            self.offset = static_cast<int32_t>(xrefPos);
            writer.Section().AddUnchecked(number, self);
            StreamEntries entries{stream};
            entries.Add(L"Type", new PDFName(L"XRef"));
            auto* w = new PDFArray();
            for (int width : {1, 4, 4})
                w->Add(new PDFInteger(width));
            entries.Add(L"W", w);
            entries.Add(L"Index", writer.Section().GetIndexArray());
            fillTrailer(entries);
            stream->SetData(writer.Section().EncodeAsStreamData());
            writer.WriteEncoded(stream->EncodeIndirect(writer.Position(), false));
            writer.Write(std::string("\n"));
            stream->ClearDirty();
        } catch (...) {
            m_pXRefTable->RemoveObject(stream);
            delete stream;
            throw;
        }
    } else {
        writer.WriteEncoded(writer.Section().Encode(writer.Position()));
        PDFTrailer trailer;
        trailer.SetDoc(this);
        fillTrailer(trailer);
        writer.WriteEncoded(trailer.Encode(writer.Position()));
        writer.Write(std::string("\n"));
    }
    PDFStartxref startxref;
    startxref.SetValue(static_cast<int32_t>(xrefPos));
    writer.WriteEncoded(startxref.Encode(writer.Position()));
    writer.Write(std::string("%%EOF\n"));
    if (!out)
        CopyFail(L"ostream::write() failed");

    // Only a finished update changes the document. The object is written
    // out of any object stream now; that setter marks it dirty, so the flag
    // is cleared after it.
    for (PDFObj* obj : written) {
        obj->SetIsInObjectStream(false);
        obj->ClearDirty();
    }
    m_nStartxref = xrefPos;
}

} // namespace QelPDFCoreLib
