#include "pdfcore/PDFFile.h"

#include "pdfcore/ErrorReporting.h"
#include "pdfcore/LogChannel.h"
#include "pdfcore/PDFCoreLibrary.h"
#include "pdfcore/PDFDoc.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <fstream>
#include <sstream>
#include <stdexcept>

namespace QelPDFCoreLib {
namespace {

// The bytes of a regular file, read without blocking on a device or a FIFO.
bool ReadRegularFile(const std::string& path, std::string& bytes)
{
    const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0)
        return false;
    struct stat info {};
    bool ok = ::fstat(fd, &info) == 0 && S_ISREG(info.st_mode);
    bytes.clear();
    char chunk[65536];
    while (ok) {
        const ssize_t got = ::read(fd, chunk, sizeof chunk);
        if (got < 0)
            ok = false;
        if (got <= 0)
            break;
        bytes.append(chunk, static_cast<size_t>(got));
    }
    ::close(fd);
    return ok;
}

} // namespace

PDFFile::PDFFile() : m_pLog(std::make_unique<LogChannel>(L"QelPDFCore.PDFFile"))
{
    if (m_pLog->IsInfoEnabled())
        m_pLog->LogF(2, "Logging initiated. Version: %s", PDFCoreVersion());
}

PDFFile::~PDFFile()
{
    m_pLog.reset();
    m_pDoc.reset();
    m_pInput.reset();
}

void PDFFile::LogOpened()
{
    if (m_pLog->IsInfoEnabled())
        m_pLog->LogF(2, L"PDF info: %dB (PageCount: %d)", static_cast<int>(m_aBytes.size()), m_pDoc->GetPageCount());
    m_bOpened = true;
    m_bWritten = false;
}

void PDFFile::OpenBuffer(const PDFBytes& bytes)
{
    m_pLog->Debug(L"Entering <OpenBuffer>");
    if (m_bOpened)
        ThrowCoreError(*m_pLog, 4, L"File is already opened");
    try {
        if (bytes.empty())
            throw std::out_of_range("empty buffer");
        auto input = std::make_unique<std::istringstream>(std::string(bytes.begin(), bytes.end()));
        if (!input->good())
            ThrowCoreError(*m_pLog, 66, L"Can't open buffer as stream");
        m_pInput = std::move(input);
        m_aBytes = bytes;
        m_pDoc = std::make_unique<PDFDoc>(this);
        LogOpened();
    } catch (...) {
        m_pDoc.reset();
        m_pInput.reset();
        m_aBytes.clear();
        RethrowAsCoreError(*m_pLog, 6, L"OpenBuffer: Unknown exception occurred");
    }
}

void PDFFile::OpenFile(const std::wstring& path)
{
    m_pLog->Debug(L"Entering <OpenFile>");
    if (m_bOpened)
        ThrowCoreError(*m_pLog, 4, L"File is already opened");
    try {
        const PDFBytes narrowBytes = WideToUtf8Bytes(path.substr(0, path.find(L'\0')));
        const std::string narrow(narrowBytes.begin(), narrowBytes.end());
        if (m_pLog->IsDebugEnabled()) {
            m_pLog->LogF(1, L"Filename: %ls", path.c_str());
            m_pLog->LogF(1, "FilenameA: %s", narrow.c_str());
        }
        std::string bytes;
        if (!ReadRegularFile(narrow, bytes))
            ThrowCoreError(*m_pLog, 5, L"");
        m_aBytes.assign(bytes.begin(), bytes.end());
        m_pInput = std::make_unique<std::istringstream>(std::move(bytes));
        m_pDoc = std::make_unique<PDFDoc>(this);
        LogOpened();
    } catch (...) {
        m_pDoc.reset();
        m_pInput.reset();
        m_aBytes.clear();
        RethrowAsCoreError(*m_pLog, 6, L"OpenFile: Unknown exception occurred");
    }
}

void PDFFile::SaveChangesIncrementally(bool writeLast, uint32_t lastObjectNumber)
{
    m_pLog->Debug(L"Entering <SaveChangesIncrementally>");
    if (!m_pDoc)
        ThrowCoreError(*m_pLog, 12, L"");
    // The update is built apart: the bytes change only when it is complete.
    std::ostringstream out;
    m_pDoc->WriteRevision(out, writeLast, writeLast ? lastObjectNumber : 0);
    std::string written = out.str();
    m_aBytes.assign(written.begin(), written.end());
    // The document goes on reading the saved file, so that a further update
    // chains to this one.
    static_cast<std::istringstream&>(*m_pInput).str(std::move(written));
}

PDFBytes PDFFile::WriteBuffer()
{
    m_pLog->Debug(L"Entering <WriteBuffer>");
    if (m_bOpened && !m_bWritten && m_pDoc->IsSomethingDirty()) {
        SaveChangesIncrementally(false, 0);
        m_bWritten = true;
    }
    if (!m_bWritten)
        ThrowCoreError(*m_pLog, 12, L"");
    if (m_pLog->IsInfoEnabled())
        m_pLog->LogF(2, L"Data written to buffer: Size %d B", static_cast<int>(m_aBytes.size()));
    return m_aBytes;
}

} // namespace QelPDFCoreLib
