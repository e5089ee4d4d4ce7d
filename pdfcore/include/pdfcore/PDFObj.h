// Base of every object of the PDF object model: kind, place in the file,
// revision, document, parent and dirty flag, and the rule that an object
// changes only while it is new (revision -1) or of the update revision.
#pragma once

#include "pdfcore/TextConversions.h"

#include <cstdint>
#include <string>

namespace QelPDFCoreLib {

class PDFDoc;
class PDFToken;

enum PDFObjType : int32_t {
    PDF_OBJ = 0,
    PDF_ARRAY = 1,
    PDF_BOOLEAN = 2,
    PDF_STRING = 4,
    PDF_INTEGER = 5,
    PDF_REAL = 6,
    PDF_DICTIONARY = 7,
    PDF_NAME = 8,
    PDF_STREAM = 9,
    PDF_NULL = 10,
    PDF_REFERENCE = 11,
    PDF_TRAILER = 12,
    PDF_XREF_SECTION = 13,
    PDF_STARTXREF = 14,
    PDF_EOF_FOOTER = 15,
};

class PDFObj {
public:
    PDFObj(int32_t type = PDF_OBJ, uint32_t byteOffset = 0, uint32_t byteSize = 0);
    PDFObj(const PDFObj& other);
    PDFObj& operator=(const PDFObj&) = delete;

    virtual void FillInstanceViaToken(const PDFToken* token);
    virtual ~PDFObj();
    virtual std::wstring DebugText(int indent, bool continuation) const;
    virtual PDFObj* Clone() const;
    virtual void ClearDirty();
    virtual void SetDoc(PDFDoc* doc);
    virtual void SetRevision(int32_t revision);
    virtual bool IsEqual(const PDFObj* other) const;
    virtual int CheckConsistency(int32_t revision, uint32_t objectNumber, const PDFObj* parent) const;
    virtual void Decrypt();
    virtual void SetParent(PDFObj* parent);
    virtual PDFBytes Encode(uint32_t& offset, bool encrypt);
    virtual PDFBytes Encode(uint32_t& offset);
    virtual PDFBytes EncodeIndirect(uint32_t& offset, bool encrypt);

    int32_t GetType() const { return m_nType; }
    uint32_t GetByteOffset() const { return m_nByteOffset; }
    uint32_t GetByteSize() const { return m_nByteSize; }
    uint32_t GetObjectNumber() const { return m_nObjectNumber; }
    uint32_t GetGenerationNumber() const { return m_nGenerationNumber; }
    bool IsDirect() const { return m_bDirect; }
    bool IsInObjectStream() const { return m_bInObjectStream; }
    bool IsDirty() const { return m_bDirty; }
    int32_t GetRevision() const { return m_nRevision; }
    PDFObj* GetParent() const { return m_pParent; }
    PDFDoc* GetDoc() const { return m_pDoc; }

    void SetByteOffset(uint32_t offset);
    void SetByteSize(uint32_t size);
    void SetObjectNumber(uint32_t number);
    void SetGenerationNumber(uint32_t generation);
    void SetIsDirect(bool direct);
    void SetIsInObjectStream(bool inObjectStream);
    void SetDirty();
    // For the parser, on objects it is building.
    void SetByteOffsetUnchecked(uint32_t offset);
    void SetByteSizeUnchecked(uint32_t size);

    // Sets the dirty flag here and on every ancestor.
    void MarkDirty();
    bool isEditable() const;

protected:
    // Throws PDFException 21 with the text when the object is not editable.
    void CheckEditable(const wchar_t* text) const;
    // Throws PDFException 21 "Object is not editable" naming class and method.
    void CheckEditable(const wchar_t* className, const wchar_t* method) const;
    // Throws PDFException 21 "<owner>::<operation>() : Object is not
    // editable<ending>" when the object is not editable; the text is built
    // only then.
    void CheckEditableFor(const wchar_t* owner, const wchar_t* operation, const wchar_t* ending) const;
    // Leading tabs of a debug text.
    static std::wstring Indent(int indent, bool continuation);
    // The common tail of a scalar Encode: offset when direct, size, running offset.
    PDFBytes FinishEncode(uint32_t& offset, PDFBytes bytes);
    // For containers, which advance the running offset piece by piece.
    void BeginEncode(uint32_t offset);
    void EndEncode(size_t size) { m_nByteSize = static_cast<uint32_t>(size); }
    void ClearDirtyFlag() { m_bDirty = false; }

private:
    int32_t m_nType;
    uint32_t m_nByteOffset;
    uint32_t m_nByteSize;
    uint32_t m_nObjectNumber = 0;
    uint32_t m_nGenerationNumber = 0;
    bool m_bDirect = true;
    bool m_bInObjectStream = false;
    int32_t m_nRevision = -1;
    PDFDoc* m_pDoc = nullptr;
    bool m_bDirty = false;
    PDFObj* m_pParent = nullptr;

};

// Common base of the containers (dictionary, array, trailer).
class PDFNonPrimitiveObj : public PDFObj {
public:
    using PDFObj::PDFObj;
};

} // namespace QelPDFCoreLib
