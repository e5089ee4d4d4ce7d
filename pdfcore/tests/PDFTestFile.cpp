/*
 * Builds complete PDF files in memory and runs outside programs over them. Add appends each object
 * to one byte buffer and records where it starts; a Finish method turns these positions into
 * cross-reference data, and Close appends the ending that points to it. The positions are
 * absolute, so bytes may only be added at the end, and one Finish call comes last. OnePagePDF
 * walks this whole path for a single page, while ScratchDir, WriteBytes and RunTool bring the
 * result to disk and to a tool.
 */
#include "PDFTestFile.h"

#include "pdfcore/PDFArray.h"
#include "pdfcore/PDFDictionary.h"
#include "pdfcore/PDFEOFFooter.h"
#include "pdfcore/PDFInteger.h"
#include "pdfcore/PDFName.h"
#include "pdfcore/PDFReferenceObj.h"
#include "pdfcore/PDFStartxref.h"
#include "pdfcore/PDFStreamContent.h"
#include "pdfcore/PDFTrailer.h"
#include "pdfcore/PDFXRefSection.h"
#include "testsupport/Spawn.h"

#include <fcntl.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>

namespace QelPDFCoreLib::test {
namespace {

std::string Text(const PDFBytes& bytes)
{
    return std::string(bytes.begin(), bytes.end());
}

// Returns a new dictionary for the caller to own; here each one goes straight to PDFTestFile::Add,
// which keeps it.
PDFDictionary* Dict(std::initializer_list<std::pair<const wchar_t*, PDFObj*>> entries)
{
    auto* dict = new PDFDictionary();
    for (const auto& [key, value] : entries)
        dict->SetDictEntry(key, value, true);
    return dict;
}

} // namespace

// The second line is a comment of four bytes above 0x7F, the usual hint that the file is binary.
// Both lines take 15 bytes, so the first object starts at offset 15.
PDFTestFile::PDFTestFile() : m_bytes("%PDF-1.7\n%\xE2\xE3\xCF\xD3\n") {}

PDFTestFile::~PDFTestFile() = default;

uint32_t PDFTestFile::Add(PDFObj* obj)
{
    // Read before the object is stored, because the number is derived from the size of m_objects
    // and would be one too high afterwards.
    const uint32_t number = NextNumber();
    m_objects.emplace_back(obj);
    obj->SetObjectNumber(number);
    obj->SetIsDirect(false);
    auto offset = static_cast<uint32_t>(m_bytes.size());
    // Entry i belongs to object i + 1; FillSection relies on this pairing, so each object must
    // push exactly one offset.
    m_offsets.push_back(offset);
    m_bytes += Text(obj->EncodeIndirect(offset, true)) + "\n";
    return number;
}

void PDFTestFile::FillSection(PDFXRefSection& section) const
{
    // Entry 0 is the head of the free list, which by the PDF format has generation 65535.
    section.Add(0, {0, 65535, true});
    for (size_t i = 0; i < m_offsets.size(); ++i)
        section.Add(static_cast<uint32_t>(i + 1), {static_cast<int32_t>(m_offsets[i]), 0, false});
}

std::string PDFTestFile::Close(uint32_t xref)
{
    auto offset = static_cast<uint32_t>(m_bytes.size());
    PDFStartxref startxref;
    startxref.SetValue(static_cast<int32_t>(xref));
    m_bytes += Text(startxref.Encode(offset));
    PDFEOFFooter footer;
    m_bytes += Text(footer.Encode(offset));
    return m_bytes;
}

std::string PDFTestFile::FinishClassic(uint32_t root)
{
    PDFXRefSection section;
    FillSection(section);
    auto offset = static_cast<uint32_t>(m_bytes.size());
    // Kept apart because encoding moves offset on, while startxref must name the place where the
    // section begins.
    const uint32_t xref = offset;
    m_bytes += Text(section.Encode(offset));
    PDFTrailer trailer;
    // Size is the highest object number plus one: with four objects it is 5, as entry 0 counts
    // too.
    trailer.Add(L"Size", new PDFInteger(static_cast<int32_t>(m_offsets.size() + 1)));
    trailer.Add(L"Root", new PDFReferenceObj(root, 0));
    m_bytes += Text(trailer.Encode(offset)) + "\n";
    return Close(xref);
}

std::string PDFTestFile::FinishXRefStream(uint32_t root)
{
    // The stream lists itself, so its number and position are taken before it exists. They hold
    // only if nothing is added or written until the Add below.
    const uint32_t self = NextNumber();
    const auto xref = static_cast<uint32_t>(m_bytes.size());
    PDFXRefSection section;
    FillSection(section);
    section.Add(self, {static_cast<int32_t>(xref), 0, false});
    auto* widths = new PDFArray();
    // Field widths in bytes for type, offset and generation, 9 bytes per entry; they must match
    // what EncodeAsStreamData writes.
    for (int width : {1, 4, 4})
        widths->Add(new PDFInteger(width));
    auto* stream = new PDFStreamContent();
    stream->SetDictEntry(L"Type", new PDFName(L"XRef"), true);
    stream->SetDictEntry(L"W", widths, true);
    stream->SetDictEntry(L"Index", section.GetIndexArray(), true);
    stream->SetDictEntry(L"Size", new PDFInteger(static_cast<int32_t>(self + 1)), true);
    stream->SetDictEntry(L"Root", new PDFReferenceObj(root, 0), true);
    stream->SetDictEntry(L"Filter", new PDFName(L"FlateDecode"), true);
    // Filter has to be set by now, since SetDecodedData compresses according to it and would store
    // plain bytes without it. The section must also be complete, self entry included.
    stream->SetDecodedData(section.EncodeAsStreamData(), nullptr);
    Add(stream);
    return Close(xref);
}

std::string OnePagePDF(const std::string& content, bool xrefStream, int rotate)
{
    PDFTestFile file;
    auto* contents = new PDFStreamContent();
    contents->SetDictEntry(L"Filter", new PDFName(L"FlateDecode"), true);
    contents->SetDecodedData(PDFBytes(content.begin(), content.end()), nullptr);
    const uint32_t contentsNumber = file.Add(contents);
    // Page and page tree refer to each other, so the tree's number is foretold: contents are 1,
    // the page 2, the tree 3. Another Add in between would make Parent point to the wrong object.
    const uint32_t pagesNumber = file.NextNumber() + 1;
    auto* mediaBox = new PDFArray();
    for (int value : {0, 0, 595, 842})
        mediaBox->Add(new PDFInteger(value));
    PDFDictionary* pageDict = Dict({{L"Type", new PDFName(L"Page")},
                                    {L"Parent", new PDFReferenceObj(pagesNumber, 0)},
                                    {L"MediaBox", mediaBox},
                                    {L"Resources", new PDFDictionary()},
                                    {L"Contents", new PDFReferenceObj(contentsNumber, 0)}});
    if (rotate != 0)
        pageDict->SetDictEntry(L"Rotate", new PDFInteger(rotate), true);
    const uint32_t page = file.Add(pageDict);
    auto* kids = new PDFArray();
    kids->Add(new PDFReferenceObj(page, 0));
    file.Add(Dict({{L"Type", new PDFName(L"Pages")}, {L"Kids", kids}, {L"Count", new PDFInteger(1)}}));
    const uint32_t catalog =
        file.Add(Dict({{L"Type", new PDFName(L"Catalog")}, {L"Pages", new PDFReferenceObj(pagesNumber, 0)}}));
    return xrefStream ? file.FinishXRefStream(catalog) : file.FinishClassic(catalog);
}

ScratchDir::ScratchDir()
{
    std::string pattern = (std::filesystem::temp_directory_path() / "qelpdf-XXXXXX").string();
    // mkdtemp replaces the six X characters in place, hence the writable buffer. On failure the
    // path stays empty, which the destructor checks before it removes anything.
    if (mkdtemp(pattern.data()) != nullptr)
        m_path = pattern;
}

ScratchDir::~ScratchDir()
{
    // The overload with an error code keeps a failed removal from throwing out of the destructor.
    std::error_code ignored;
    if (!m_path.empty())
        std::filesystem::remove_all(m_path, ignored);
}

ToolRun RunTool(const std::vector<std::string>& argv)
{
    ToolRun run;
    int pipeEnds[2];
    if (pipe(pipeEnds) != 0)
        return run;
    TestSupport::SpawnActions actions;
    // Output and error share the pipe in the order written, and input comes from /dev/null so that
    // a tool cannot wait for a terminal.
    actions.Dup(pipeEnds[1], 1).Dup(pipeEnds[1], 2).Close(pipeEnds[0]).Open(0, "/dev/null", O_RDONLY);
    const pid_t pid = TestSupport::Spawn(argv, actions);
    // The parent must drop its write end, or the read loop would never see the end of the output.
    close(pipeEnds[1]);
    char buffer[65536];
    // Read to the end before waiting: a tool that fills the pipe would block, and waiting for it
    // first would hang both.
    for (ssize_t n; (n = read(pipeEnds[0], buffer, sizeof buffer)) > 0;)
        run.output.append(buffer, static_cast<size_t>(n));
    close(pipeEnds[0]);
    // Nothing was started, so status keeps its -1.
    if (pid < 0)
        return run;
    run.status = TestSupport::WaitExitStatus(pid);
    return run;
}

void WriteBytes(const std::string& path, const std::string& bytes)
{
    std::ofstream(path, std::ios::binary) << bytes;
}

std::string ReadBytes(const std::string& path)
{
    // A file that cannot be opened gives an empty string, not an error.
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

} // namespace QelPDFCoreLib::test
