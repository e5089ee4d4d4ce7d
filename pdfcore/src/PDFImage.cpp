#include "pdfcore/PDFImage.h"

#include "pdfcore/LogChannel.h"
#include "pdfcore/PDFException.h"

#include "platform/RegularFile.h"

#include <algorithm>
#include <cerrno>
#include <sys/stat.h>
#include <unistd.h>

namespace QelPDFCoreLib {

PDFImage::PDFImage() : m_pLog(std::make_unique<LogChannel>(L"QelPDFCore.PDFImage")) {}

PDFImage::PDFImage(const PDFImage& other) : PDFImage()
{
    m_aBytes = other.m_aBytes;
}

PDFImage& PDFImage::operator=(const PDFImage& other)
{
    m_aBytes = other.m_aBytes;
    return *this;
}

PDFImage::~PDFImage() = default;

void PDFImage::LoadFromMemory(const PDFBytes& bytes)
{
    m_aBytes = bytes;
    m_pLog->LogF(1, L"Image loaded from memory (size: %d)", static_cast<int>(bytes.size()));
}

PDFBytes FileUtils::LoadFromFile(const std::wstring& path)
{
    const auto fail = [] {
        throw PDFException(L"Error occured in loading file.", 49, L"FileUtils", L"LoadFromFile");
    };
    const PDFBytes narrow = WideToUtf8Bytes(path.substr(0, path.find(L'\0')));
    struct stat info {};
    const int fd = qelwin::OpenRegularFile(std::string(narrow.begin(), narrow.end()), &info);
    if (fd < 0)
        fail();
    // Read to the end, not by the size stat gave: the file may grow, and it
    // is refused as soon as it holds more than the bound.
    PDFBytes bytes;
    bool ok = info.st_size >= 0 && static_cast<uint64_t>(info.st_size) <= kMaxFileSize;
    if (ok)
        bytes.resize(static_cast<size_t>(info.st_size) + 1);
    size_t filled = 0;
    while (ok) {
        if (filled == bytes.size())
            bytes.resize(std::min(bytes.size() * 2, kMaxFileSize + 1));
        const ssize_t got = ::read(fd, bytes.data() + filled, bytes.size() - filled);
        if (got < 0 && errno == EINTR)
            continue;
        if (got <= 0) {
            ok = got == 0;
            break;
        }
        filled += static_cast<size_t>(got);
        ok = filled <= kMaxFileSize;
    }
    ::close(fd);
    if (!ok)
        fail();
    bytes.resize(filled);
    return bytes;
}

} // namespace QelPDFCoreLib
