// Builds PDF objects from the tokenizer's tokens: direct objects, indirect
// objects at an offset, and the file-structure pieces (cross-reference
// sections, trailers, startxref, the end-of-file marker). Dictionaries and
// streams get the class that the type detectors choose. Several parsers of
// one document share its input stream.
#pragma once

#include "pdfcore/PDFDictionary.h"
#include "pdfcore/PDFTokenizer.h"

#include <cstdint>
#include <istream>

namespace QelPDFCoreLib {

class PDFArray;
class PDFDoc;
class PDFObj;
class PDFStartxref;
class PDFXRefSection;

// Object number, generation and the offset of the number's first byte.
struct ObjectHeader {
    uint32_t objectNumber = 0;
    uint32_t generationNumber = 0;
    uint32_t byteOffset = 0;
};

class PDFParser {
public:
    // Neither the stream nor the document is owned.
    PDFParser(std::istream* stream, PDFDoc* doc);

    // The next object; null at the end of the input.
    PDFObj* ParseObject();
    PDFObj* ParseNextObject() { return ParseObject(); }
    PDFObj* ParseObjectAt(uint32_t offset, bool restore);

    // False (and no exception) when no "n g obj" stands there; a negative
    // number or generation is no header either.
    bool ParseObjectHeader(ObjectHeader& header);
    bool ParseObjectHeaderAt(uint32_t offset, ObjectHeader& header);
    // The stream is left where it was.
    bool IsObjectAt(uint32_t offset, uint32_t objectNumber);
    // Whether the value of object `objectNumber` at the offset may be an
    // integer: it begins with an integer or a reference, or no header of
    // that object stands there (its reading reports it). For a reference,
    // `referenced` names its object (else its number is 0). The stream is
    // left where it was.
    bool ValueMayBeIntegerAt(uint32_t offset, uint32_t objectNumber, PDFObjectId& referenced);

    // The value of "n g obj", numbered, placed and indirect; null without a
    // header or a value. "endobj" is not read.
    PDFObj* ParseIndirectObject(bool decrypt);
    PDFObj* ParseIndirectObjectAt(uint32_t offset, bool restore, bool decrypt);

    // A dictionary or stream of the detected class, or after "trailer" a
    // PDFTrailer.
    PDFObj* ParseDictionary(const PDFToken& opening);
    PDFArray* ParseArray(const PDFToken& opening);
    PDFStartxref* ParseStartxref(const PDFToken& opening);
    PDFXRefSection* ParseXRefSection(const PDFToken& opening);

private:
    void CheckStream() const;
    // Clears an end-of-file state, seeks the stream and binds the tokenizer.
    void BindAt(uint32_t offset);
    uint32_t StreamPosition() const;
    PDFObj* ParseObjectUnbound();
    // The next token of an array or dictionary, end-of-file markers passed over.
    PDFToken PeekInside();
    PDFDictEntries ParseEntries();
    PDFDictionary* MakeStream(const PDFToken& opening, PDFDictEntries& entries, uint32_t dictEnd);
    void ReadStreamData(PDFDictionary& stream);
    PDFDictionary* MakeDictionary(const PDFToken& opening, PDFDictEntries& entries, uint32_t dictEnd);

    std::istream* m_pStream;
    PDFDoc* m_pDoc;
    PDFTokenizer m_tokenizer;
};

} // namespace QelPDFCoreLib
