/*
 * Assembles a PDF in one byte buffer and notes in a map where each object starts, so that a
 * closing call can write matching cross-reference data. Objects come first, then one of the
 * finishing calls, which takes the current size as the offset of its section, appends it and ends
 * with startxref. An update begins with the bytes of the earlier file, which keeps all offsets
 * absolute. Offsets are never checked against the bytes, so a test can list deliberately false
 * ones.
 */
#include "HandPDF.h"

#include <cstdio>

namespace QelPDFCoreLib::test {

HandPDF::HandPDF(std::string eol, std::string header) : m_eol(std::move(eol))
{
    // Update passes an empty header, because the file it continues already has one.
    if (!header.empty())
        m_bytes = header + m_eol + "%\xE2\xE3\xCF\xD3" + m_eol;
}

HandPDF HandPDF::Update(const std::string& file, uint32_t previousXRef, std::string eol)
{
    HandPDF update(std::move(eol), "");
    update.m_bytes = file;
    update.m_nPrevious = previousXRef;
    update.m_bUpdate = true;
    return update;
}

uint32_t HandPDF::Object(uint32_t number, const std::string& body)
{
    const auto offset = static_cast<uint32_t>(m_bytes.size());
    m_offsets[number] = offset;
    m_bytes += std::to_string(number) + " 0 obj" + m_eol + body + m_eol + "endobj" + m_eol;
    return offset;
}

std::string HandPDF::Section(const std::map<uint32_t, uint32_t>& offsets) const
{
    // Works on a copy, so that adding entry 0 doesn't change the recorded offsets.
    std::map<uint32_t, uint32_t> listed = offsets;
    std::string text = "xref" + m_eol;
    if (!m_bUpdate)
        listed.emplace(0, 0);
    for (auto run = listed.begin(); run != listed.end();) {
        auto end = run;
        uint32_t count = 0;
        // Extends the run while the numbers are consecutive: 0, 1, 2, 5 gives the subsections "0
        // 3" and "5 1".
        while (end != listed.end() && end->first == run->first + count) {
            ++end;
            ++count;
        }
        text += std::to_string(run->first) + " " + std::to_string(count) + m_eol;
        for (; run != end; ++run) {
            char line[32];
            if (run->first == 0 && !m_bUpdate)
                std::snprintf(line, sizeof line, "%010u %05u f", 0u, 65535u);
            else
                std::snprintf(line, sizeof line, "%010u %05u n", run->second, 0u);
            // Each entry is 20 bytes: a two-byte end of line, or a space and one.
            text += line + (m_eol.size() == 2 ? m_eol : " " + m_eol);
        }
    }
    return text;
}

uint32_t HandPDF::FinishClassic(const std::string& trailerEntries)
{
    const auto xref = static_cast<uint32_t>(m_bytes.size());
    m_bytes += Section(m_offsets);
    std::string prev = m_bUpdate ? " /Prev " + std::to_string(m_nPrevious) : "";
    m_bytes += "trailer" + m_eol + "<< " + trailerEntries + prev + " >>" + m_eol;
    Close(xref);
    return xref;
}

std::string HandPDF::StreamObject(uint32_t number, const std::map<uint32_t, uint32_t>& offsets,
                                  const std::string& entries) const
{
    std::string data;
    std::string index;
    for (const auto& [objectNumber, offset] : offsets) {
        // Each number gets a subsection of its own, such as "7 1", so gaps need no grouping. The
        // rows in data must follow in the same order.
        index += std::to_string(objectNumber) + " 1 ";
        const bool free = objectNumber == 0 && !m_bUpdate;
        // A row is 7 bytes to match /W [1 4 2]: the type, the offset with its high byte first, and
        // the generation. Offset 0x1234 gives 01 00 00 12 34 00 00.
        data += static_cast<char>(free ? 0 : 1);
        for (int shift = 24; shift >= 0; shift -= 8)
            data += static_cast<char>((offset >> shift) & 0xFF);
        data += free ? std::string("\xFF\xFF", 2) : std::string(2, '\0');
    }
    // Type 2 rows hold the number of the object stream and the index inside it, in place of offset
    // and generation.
    for (const auto& [objectNumber, place] : m_packed) {
        index += std::to_string(objectNumber) + " 1 ";
        data += '\x02';
        for (int shift = 24; shift >= 0; shift -= 8)
            data += static_cast<char>((place.first >> shift) & 0xFF);
        data += static_cast<char>((place.second >> 8) & 0xFF);
        data += static_cast<char>(place.second & 0xFF);
    }
    std::string prev = m_bUpdate ? " /Prev " + std::to_string(m_nPrevious) : "";
    return std::to_string(number) + " 0 obj" + m_eol + "<< /Type /XRef /W [1 4 2] /Index [" + index + "] /Length "
        + std::to_string(data.size()) + " " + entries + prev + " >>" + m_eol + "stream" + m_eol + data + m_eol
        + "endstream" + m_eol + "endobj" + m_eol;
}

uint32_t HandPDF::FinishXRefStream(uint32_t number, const std::string& entries)
{
    const auto xref = static_cast<uint32_t>(m_bytes.size());
    std::map<uint32_t, uint32_t> listed = m_offsets;
    if (!m_bUpdate)
        listed.emplace(0, 0);
    // The stream lists itself, so its offset is entered before its text is built; this replaces an
    // earlier entry for the same number.
    listed[number] = xref;
    m_bytes += StreamObject(number, listed, entries);
    Close(xref);
    return xref;
}

uint32_t HandPDF::FinishHybrid(uint32_t split, uint32_t number, const std::string& trailerEntries)
{
    std::map<uint32_t, uint32_t> table;
    std::map<uint32_t, uint32_t> stream;
    // With a split of 3, objects 1 and 3 go to the table and object 4 to the stream.
    for (const auto& entry : m_offsets)
        (entry.first <= split ? table : stream).insert(entry);
    // The stream is written ahead of the table because the trailer has to name its offset in
    // /XRefStm.
    const auto streamAt = static_cast<uint32_t>(m_bytes.size());
    stream[number] = streamAt;
    m_bytes += StreamObject(number, stream, trailerEntries);
    const auto xref = static_cast<uint32_t>(m_bytes.size());
    m_bytes += Section(table);
    m_bytes += "trailer" + m_eol + "<< " + trailerEntries + " /XRefStm " + std::to_string(streamAt) + " >>" + m_eol;
    Close(xref);
    return xref;
}

void HandPDF::Close(uint32_t xref)
{
    m_bytes += "startxref" + m_eol + std::to_string(xref) + m_eol + "%%EOF" + m_eol;
}

} // namespace QelPDFCoreLib::test
