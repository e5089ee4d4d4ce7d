// A whole PDF file held in memory: opened from a buffer or from disk, parsed
// into its document, saved as an incremental update and handed out.
#pragma once

#include "pdfcore/TextConversions.h"

#include <istream>
#include <memory>
#include <string>

namespace QelPDFCoreLib {

class ByteInputStream;
class LogChannel;
class PDFDoc;

class PDFFile {
public:
    PDFFile();
    ~PDFFile();
    PDFFile(const PDFFile&) = delete;
    PDFFile& operator=(const PDFFile&) = delete;

    // PDFCoreException 4 "File is already opened" on a second open; the
    // document's failures pass unchanged, others become code 6.
    void OpenBuffer(const PDFBytes& bytes);
    void OpenFile(const std::wstring& path);
    // Writes the file as opened plus one update into a new buffer, which
    // replaces the bytes only when the writing succeeded.
    void SaveChangesIncrementally(bool writeLast, uint32_t lastObjectNumber);
    // The finished bytes, saved first when something changed; code 12 when
    // nothing was changed or saved since the file was opened.
    PDFBytes WriteBuffer();

    PDFDoc* GetDoc() const { return m_pDoc.get(); }
    std::istream* GetInputStream() const;
    PDFBytes& GetBytes() { return m_aBytes; }
    bool GetRepair() const { return m_bRepair; }
    void SetRepair(bool repair) { m_bRepair = repair; }
    bool IsWritten() const { return m_bWritten; }
    void SetWritten(bool written) { m_bWritten = written; }

private:
    void LogOpened();

    bool m_bOpened = false;
    bool m_bWritten = false;
    // A revision was saved since the file was opened.
    bool m_bSaved = false;
    bool m_bRepair = false;
    std::unique_ptr<LogChannel> m_pLog;
    // Reads the bytes themselves.
    std::unique_ptr<ByteInputStream> m_pInput;
    std::unique_ptr<PDFDoc> m_pDoc;
    PDFBytes m_aBytes;
};

} // namespace QelPDFCoreLib
