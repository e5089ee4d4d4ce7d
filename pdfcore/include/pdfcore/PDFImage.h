// An encoded picture (JPEG, GIF or PNG) held for an appearance, and the
// reading of whole files for it.
#pragma once

#include "pdfcore/TextConversions.h"

#include <memory>
#include <string>

namespace QelPDFCoreLib {

class LogChannel;

class PDFImage {
public:
    PDFImage();
    PDFImage(const PDFImage& other);
    PDFImage& operator=(const PDFImage& other);
    ~PDFImage();

    void LoadFromMemory(const PDFBytes& bytes);
    const PDFBytes& GetBytes() const { return m_aBytes; }
    bool IsEmpty() const { return m_aBytes.empty(); }

private:
    PDFBytes m_aBytes;
    std::unique_ptr<LogChannel> m_pLog;
};

namespace FileUtils {
// The most bytes LoadFromFile reads: more than any font file holds.
constexpr size_t kMaxFileSize = size_t{64} << 20;
// The whole file; PDFException 49 "Error occured in loading file." when it
// cannot be opened or read, is no regular file (a FIFO, a device: opened
// without blocking) or holds more than kMaxFileSize bytes.
PDFBytes LoadFromFile(const std::wstring& path);
} // namespace FileUtils

} // namespace QelPDFCoreLib
