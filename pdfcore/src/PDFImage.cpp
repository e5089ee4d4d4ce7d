#include "pdfcore/PDFImage.h"

#include "pdfcore/LogChannel.h"
#include "pdfcore/PDFException.h"

#include <fstream>
#include <iterator>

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
    const PDFBytes narrow = WideToUtf8Bytes(path.substr(0, path.find(L'\0')));
    std::ifstream in(std::string(narrow.begin(), narrow.end()), std::ios::binary);
    if (!in)
        throw PDFException(L"Error occured in loading file.", 49, L"FileUtils", L"LoadFromFile");
    PDFBytes bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    if (in.bad())
        throw PDFException(L"Error occured in loading file.", 49, L"FileUtils", L"LoadFromFile");
    return bytes;
}

} // namespace QelPDFCoreLib
