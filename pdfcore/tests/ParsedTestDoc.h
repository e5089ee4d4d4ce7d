// A document over the bytes of a file for the parser tests: objects are
// fetched the way the document layer fetches them, each with a fresh parser
// on the shared stream at the offset its cross-reference record gives, and
// kept once read. A bounded document (the fuzz target's) reads each object
// only up to the next object's header, as a document reads an object only
// up to the next offset of its table, and fetches one that failed only
// once: every byte of a file is parsed about once.
#pragma once

#include "TestDoc.h"

#include "pdfcore/PDFParser.h"

#include <algorithm>
#include <map>
#include <memory>
#include <set>
#include <sstream>
#include <streambuf>
#include <string>
#include <typeinfo>
#include <vector>

namespace QelPDFCoreLib::test {

// The bytes of a string up to `end`, at the string's own offsets.
class WindowBuffer : public std::streambuf {
public:
    WindowBuffer(const std::string& bytes, size_t end)
    {
        char* begin = const_cast<char*>(bytes.data());
        setg(begin, begin, begin + std::min(end, bytes.size()));
    }

protected:
    pos_type seekoff(off_type offset, std::ios_base::seekdir dir, std::ios_base::openmode) override
    {
        const off_type base = dir == std::ios_base::beg ? 0 : dir == std::ios_base::cur ? gptr() - eback() : egptr() - eback();
        return seekpos(pos_type(base + offset), std::ios_base::in);
    }
    pos_type seekpos(pos_type position, std::ios_base::openmode) override
    {
        const off_type at = position;
        if (at < 0 || at > egptr() - eback())
            return pos_type(off_type(-1));
        setg(eback(), eback() + at, egptr());
        return position;
    }
};

class ParsedTestDoc : public PDFDoc {
public:
    enum class Reading { WholeFile, Bounded };

    explicit ParsedTestDoc(const std::string& bytes, Reading reading = Reading::WholeFile)
        : m_stream(bytes), m_bytes(bytes), m_reading(reading)
    {
        m_xref.AddRevisionAtFront();
        m_xref.SetDoc(this);
    }

    XRefTable* GetXRefTable() override { return &m_xref; }
    std::istream* Stream() { return &m_stream; }
    // Where "number 0 obj" stands.
    void SetOffset(uint32_t number, uint32_t offset)
    {
        m_offsets[number] = offset;
        m_starts.insert(offset);
    }
    // Offsets of every "n 0 obj" at the start of a line.
    void FindObjects()
    {
        const std::string& bytes = m_stream.str();
        for (size_t at = bytes.find(" 0 obj"); at != std::string::npos; at = bytes.find(" 0 obj", at + 1)) {
            size_t start = at;
            while (start > 0 && bytes[start - 1] >= '0' && bytes[start - 1] <= '9')
                --start;
            if (start < at && at - start <= 9 && (start == 0 || bytes[start - 1] == '\n'))
                SetOffset(static_cast<uint32_t>(std::stoul(bytes.substr(start, at - start))),
                          static_cast<uint32_t>(start));
        }
    }

    PDFObj* GetObject(uint32_t number, int32_t, bool decrypt) override
    {
        auto cached = m_objects.find(number);
        if (cached != m_objects.end())
            return cached->second.get();
        auto offset = m_offsets.find(number);
        if (offset == m_offsets.end() || m_failed.count(number) != 0)
            return &m_null;
        ++m_nParses;
        std::istream* input = &m_stream;
        if (m_reading == Reading::Bounded) {
            const auto next = m_starts.upper_bound(offset->second);
            const size_t end = next == m_starts.end() ? m_bytes.size() : *next;
            m_windows.push_back(std::make_unique<WindowBuffer>(m_bytes, end));
            m_windowStreams.push_back(std::make_unique<std::istream>(m_windows.back().get()));
            input = m_windowStreams.back().get();
            m_failed.insert(number); // until it is read whole
        }
        PDFParser parser(input, this);
        std::unique_ptr<PDFObj> obj(parser.ParseIndirectObjectAt(offset->second, true, decrypt));
        m_failed.erase(number);
        if (!obj)
            return &m_null;
        obj->ClearDirty();
        obj->SetRevision(0);
        return (m_objects[number] = std::move(obj)).get();
    }

    int Parses() const { return m_nParses; }
    // The numbers of the objects whose offsets are known.
    std::vector<uint32_t> Numbers() const
    {
        std::vector<uint32_t> numbers;
        for (const auto& entry : m_offsets)
            numbers.push_back(entry.first);
        return numbers;
    }

private:
    XRefTable m_xref;
    std::istringstream m_stream;
    std::string m_bytes;
    Reading m_reading;
    std::vector<std::unique_ptr<WindowBuffer>> m_windows;
    std::vector<std::unique_ptr<std::istream>> m_windowStreams;
    std::set<uint32_t> m_failed;
    PDFNull m_null;
    std::map<uint32_t, uint32_t> m_offsets;
    std::set<uint32_t> m_starts; // every offset of a header
    std::map<uint32_t, std::unique_ptr<PDFObj>> m_objects;
    int m_nParses = 0;
};

// The class the parser gives the object at the start of `text`, as
// typeid names it.
inline std::string ParsedClassName(const std::string& text)
{
    ParsedTestDoc doc(text);
    PDFParser parser(doc.Stream(), &doc);
    std::unique_ptr<PDFObj> obj(parser.ParseObjectAt(0, false));
    const PDFObj& parsed = *obj;
    return typeid(parsed).name();
}

} // namespace QelPDFCoreLib::test
