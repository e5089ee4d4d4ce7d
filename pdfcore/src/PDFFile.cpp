#include "pdfcore/PDFFile.h"

#include "pdfcore/ByteStreams.h"
#include "pdfcore/ErrorReporting.h"
#include "pdfcore/LogChannel.h"
#include "pdfcore/PDFCoreLibrary.h"
#include "pdfcore/PDFDoc.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <stdexcept>

namespace QelPDFCoreLib {
namespace {

constexpr size_t kUpdateRoom = size_t{1} << 20;

// Takes room for `capacity` bytes. The room of a large file is backed by
// huge pages where the system allows: touching 50 MB page by page costs
// far more than reading it.
void ReserveLarge(PDFBytes& bytes, size_t capacity)
{
    bytes.reserve(capacity);
    const size_t huge = size_t{2} << 20;
    if (capacity < 2 * huge)
        return;
    const uintptr_t start = (reinterpret_cast<uintptr_t>(bytes.data()) + huge - 1) & ~(huge - 1);
    const uintptr_t end = (reinterpret_cast<uintptr_t>(bytes.data()) + capacity) & ~(huge - 1);
    if (end > start)
        ::madvise(reinterpret_cast<void*>(start), end - start, MADV_HUGEPAGE);
}

// The bytes of a regular file, read without blocking on a device or a FIFO.
bool ReadRegularFile(const std::string& path, PDFBytes& bytes)
{
    const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0)
        return false;
    struct stat info {};
    bool ok = ::fstat(fd, &info) == 0 && S_ISREG(info.st_mode);
    bytes.clear();
    size_t filled = 0;
    if (ok) {
        // Room for an update behind the file.
        ReserveLarge(bytes, static_cast<size_t>(info.st_size) + kUpdateRoom);
        bytes.resize(static_cast<size_t>(info.st_size) + 1);
    }
    while (ok) {
        // One byte of room more than the size said shows a file that grew.
        if (filled == bytes.size())
            bytes.resize(bytes.size() * 2);
        const ssize_t got = ::read(fd, bytes.data() + filled, bytes.size() - filled);
        if (got < 0)
            ok = false;
        if (got <= 0)
            break;
        filled += static_cast<size_t>(got);
    }
    bytes.resize(filled);
    ::close(fd);
    return ok;
}

} // namespace

PDFFile::PDFFile() : m_pLog(std::make_unique<LogChannel>(L"QelPDFCore.PDFFile"))
{
    if (m_pLog->IsInfoEnabled())
        m_pLog->LogF(2, "Logging initiated. Version: %s", PDFCoreVersion());
}

std::istream* PDFFile::GetInputStream() const
{
    return m_pInput.get();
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
    m_bSaved = false;
}

void PDFFile::OpenBuffer(const PDFBytes& bytes)
{
    m_pLog->Debug(L"Entering <OpenBuffer>");
    if (m_bOpened)
        ThrowCoreError(*m_pLog, 4, L"File is already opened");
    try {
        if (bytes.empty())
            throw std::out_of_range("empty buffer");
        ReserveLarge(m_aBytes, bytes.size() + kUpdateRoom);
        m_aBytes.assign(bytes.begin(), bytes.end());
        auto input = std::make_unique<ByteInputStream>(m_aBytes);
        if (!input->good())
            ThrowCoreError(*m_pLog, 66, L"Can't open buffer as stream");
        m_pInput = std::move(input);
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
        if (!ReadRegularFile(narrow, m_aBytes))
            ThrowCoreError(*m_pLog, 5, L"");
        m_pInput = std::make_unique<ByteInputStream>(m_aBytes);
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
    // The update is built apart and follows the bytes only when it is
    // complete; the bytes before it are those the document reads, so they
    // are not copied again.
    ByteOutputStream out(size_t{1} << 16);
    m_pDoc->WriteUpdate(out, m_aBytes.size(), writeLast, writeLast ? lastObjectNumber : 0);
    const PDFBytes update = out.Take();
    m_aBytes.insert(m_aBytes.end(), update.begin(), update.end());
    // The document goes on reading the saved file, so that a further update
    // chains to this one.
    m_pInput->Bind(m_aBytes);
    m_bSaved = true;
}

PDFBytes PDFFile::WriteBuffer()
{
    m_pLog->Debug(L"Entering <WriteBuffer>");
    if (m_bOpened && !m_bWritten && m_pDoc->IsSomethingDirty())
        SaveChangesIncrementally(false, 0);
    // A revision saved before (a prepared signature, an explicit save) is
    // handed out as it is.
    if (!m_bWritten && !m_bSaved)
        ThrowCoreError(*m_pLog, 12, L"");
    m_bWritten = true;
    if (m_pLog->IsInfoEnabled())
        m_pLog->LogF(2, L"Data written to buffer: Size %d B", static_cast<int>(m_aBytes.size()));
    // A copy: the bytes stay, so that a second call answers the same.
    PDFBytes copy;
    ReserveLarge(copy, m_aBytes.size());
    copy.assign(m_aBytes.begin(), m_aBytes.end());
    return copy;
}

} // namespace QelPDFCoreLib
