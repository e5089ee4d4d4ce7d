// PDF files written byte by byte for the document tests: objects as text,
// a classic section, a cross-reference stream or both (a hybrid file), any
// line end, and incremental updates appended to a file.
#pragma once

#include <cstdint>
#include <map>
#include <utility>
#include <string>
#include <vector>

namespace QelPDFCoreLib::test {

class HandPDF {
public:
    explicit HandPDF(std::string eol = "\n", std::string header = "%PDF-1.4");
    // An update of an existing file: its objects follow the bytes, its
    // section chains to the file's last one.
    static HandPDF Update(const std::string& file, uint32_t previousXRef, std::string eol = "\n");

    // Writes "n 0 obj", the body and "endobj"; the offset it stood at.
    uint32_t Object(uint32_t number, const std::string& body);
    // Any bytes as they are.
    void Raw(const std::string& bytes) { m_bytes += bytes; }
    // Lists a number with another offset than the one its object stands at.
    void ListAt(uint32_t number, uint32_t offset) { m_offsets[number] = offset; }
    void Unlist(uint32_t number) { m_offsets.erase(number); }
    // Lists a number as the `index`-th object of object stream `stream`
    // (in a cross-reference stream only).
    void ListPacked(uint32_t number, uint32_t stream, uint32_t index) { m_packed[number] = {stream, index}; }
    uint32_t OffsetOf(uint32_t number) const { return m_offsets.at(number); }
    const std::string& Bytes() const { return m_bytes; }

    // Closes with a classic section (entry 0 free, runs of listed numbers)
    // and a trailer of the given entries; the offset of the section.
    uint32_t FinishClassic(const std::string& trailerEntries);
    // Closes with a cross-reference stream object numbered `number`
    // (W [1 4 2], no filter) holding the given extra entries.
    uint32_t FinishXRefStream(uint32_t number, const std::string& entries);
    // A classic section for the numbers up to `split`, whose trailer names a
    // cross-reference stream (object `number`) for the rest.
    uint32_t FinishHybrid(uint32_t split, uint32_t number, const std::string& trailerEntries);
    // startxref and the end-of-file marker alone, at an offset of choice.
    void Close(uint32_t xref);

private:
    std::string Section(const std::map<uint32_t, uint32_t>& offsets) const;
    std::string StreamObject(uint32_t number, const std::map<uint32_t, uint32_t>& offsets,
                             const std::string& entries) const;

    std::string m_eol;
    std::string m_bytes;
    std::map<uint32_t, uint32_t> m_offsets;
    std::map<uint32_t, std::pair<uint32_t, uint32_t>> m_packed;
    uint32_t m_nPrevious = 0;
    bool m_bUpdate = false;
};

} // namespace QelPDFCoreLib::test
