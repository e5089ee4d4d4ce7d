// A document over the bytes of a file for the parser tests: objects are
// fetched the way the document layer fetches them, each with a fresh parser
// on the shared stream at the offset its cross-reference record gives, and
// kept once read.
#pragma once

#include "TestDoc.h"

#include "pdfcore/PDFParser.h"

#include <map>
#include <memory>
#include <sstream>
#include <string>
#include <typeinfo>
#include <vector>

namespace QelPDFCoreLib::test {

class ParsedTestDoc : public PDFDoc {
public:
    explicit ParsedTestDoc(const std::string& bytes) : m_stream(bytes)
    {
        m_xref.AddRevisionAtFront();
        m_xref.SetDoc(this);
    }

    XRefTable* GetXRefTable() override { return &m_xref; }
    std::istream* Stream() { return &m_stream; }
    // Where "number 0 obj" stands.
    void SetOffset(uint32_t number, uint32_t offset) { m_offsets[number] = offset; }
    // Offsets of every "n 0 obj" at the start of a line.
    void FindObjects()
    {
        const std::string& bytes = m_stream.str();
        for (size_t at = bytes.find(" 0 obj"); at != std::string::npos; at = bytes.find(" 0 obj", at + 1)) {
            size_t start = at;
            while (start > 0 && bytes[start - 1] >= '0' && bytes[start - 1] <= '9')
                --start;
            if (start < at && (start == 0 || bytes[start - 1] == '\n'))
                m_offsets[static_cast<uint32_t>(std::stoul(bytes.substr(start, at - start)))] =
                    static_cast<uint32_t>(start);
        }
    }

    PDFObj* GetObject(uint32_t number, int32_t, bool decrypt) override
    {
        auto cached = m_objects.find(number);
        if (cached != m_objects.end())
            return cached->second.get();
        auto offset = m_offsets.find(number);
        if (offset == m_offsets.end())
            return &m_null;
        ++m_nParses;
        PDFParser parser(&m_stream, this);
        std::unique_ptr<PDFObj> obj(parser.ParseIndirectObjectAt(offset->second, true, decrypt));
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
    PDFNull m_null;
    std::map<uint32_t, uint32_t> m_offsets;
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
