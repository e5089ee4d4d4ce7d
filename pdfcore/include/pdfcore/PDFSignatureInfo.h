// One signature of a document: its signature dictionary, the fully
// qualified name of its field and where its signed bytes end; the signed
// bytes themselves, whether they cover the whole file or revision except the
// Contents string, and the writing of the finished value into the Contents
// hole of a saved file.
#pragma once

#include "pdfcore/TextConversions.h"

#include <cstdint>
#include <memory>
#include <string>

namespace QelPDFCoreLib {

class LogChannel;
class PDFFile;
class PDFSignatureDictionary;

class PDFSignatureInfo {
public:
    // The dictionary stays owned by the document's object cache.
    PDFSignatureInfo(int32_t signedEnd, PDFSignatureDictionary* dictionary, const std::wstring& fieldName);
    PDFSignatureInfo(const PDFSignatureInfo& other);
    PDFSignatureInfo& operator=(const PDFSignatureInfo& other);

    // The whole file but the Contents string (a last LF may stay out).
    virtual bool CoversWholeDocument(bool allowTrailingLineFeed);
    virtual ~PDFSignatureInfo();
    // The signed bytes end with the end-of-file marker of their revision.
    virtual bool CoversWholeRevision();

    bool CoversRange(uint32_t fileSize, bool allowTrailingLineFeed);
    // The bytes the ByteRange names, in order of offset.
    PDFBytes GetSignedData();
    bool IsLastSignature();
    // Writes the value, padded with zero bytes, over the Contents hole of the
    // saved file; code 9 for any but the last signature, 11 when it does not
    // leave one byte of the hole free.
    PDFFile* SetSignatureContents(const PDFBytes& value);

    int32_t GetSignedEnd() const { return m_nSignedEnd; }
    PDFSignatureDictionary* GetSignatureDictionary() const { return m_pDictionary; }
    const std::wstring& GetFieldName() const { return m_wszFieldName; }

private:
    // Made since the file was opened: its ByteRange is not final yet.
    bool IsNew();
    PDFFile& File();

    int32_t m_nSignedEnd;
    PDFSignatureDictionary* m_pDictionary;
    std::unique_ptr<LogChannel> m_pLog;
    std::wstring m_wszFieldName;
};

} // namespace QelPDFCoreLib
