#include "MultipartBody.h"

#include "ExtText.h"

#include "OvkxException.h"

#include <platform/HeaderText.h>
#include <qelhttp/HttpReplyValues.h>

#include <openssl/rand.h>

#include <cstring>
#include <ctime>
#include <string.h>

namespace QelPennonExt {
namespace {

std::wstring PartHeader(const MultipartPart& part)
{
    // A name from a server or a file name may hold anything: a line break
    // in it would start a part header of its own.
    for (const std::wstring* text : {&part.contentType, &part.name, &part.fileName, &part.fileNameStar})
        if (!qelwin::IsHeaderText(*text))
            ThrowOvkxException(OvkxException::InvalidParameter, L"part header holds CR, LF or NUL");
    std::wstring header;
    if (!part.contentType.empty())
        header += L"Content-Type: " + part.contentType + L"\r\n";
    if (!part.name.empty() || !part.fileName.empty() || !part.fileNameStar.empty()) {
        header += L"Content-Disposition: attachment";
        if (!part.name.empty())
            header += L"; name=\"" + part.name + L"\"";
        if (!part.fileName.empty())
            header += L"; filename=\"" + part.fileName + L"\"";
        if (!part.fileNameStar.empty())
            header += L"; filename*=" + part.fileNameStar;
        header += L"\r\n";
    }
    const wchar_t* encoding = part.base64Transfer ? L"base64" : L"binary";
    header += std::wstring(L"Content-Transfer-Encoding: ") + encoding + L"\r\n";
    header += std::wstring(L"X-Content-Transfer-Encoding: ") + encoding + L"\r\n";
    header += L"\r\n";
    return header;
}

bool Holds(const std::vector<unsigned char>& data, size_t from, const std::string& text)
{
    if (data.size() <= from)
        return false;
    return memmem(data.data() + from, data.size() - from, text.data(), text.size()) != nullptr;
}

} // namespace

std::wstring MultipartBody::Boundary(const std::vector<unsigned char>& data, size_t from)
{
    std::string boundary = "--" + std::to_string(static_cast<long long>(std::time(nullptr))) + "--";
    while (Holds(data, from, boundary)) {
        unsigned char random[4] = {};
        RAND_bytes(random, sizeof random);
        for (unsigned char byte : random) {
            boundary += "0123456789abcdef"[byte >> 4];
            boundary += "0123456789abcdef"[byte & 15];
        }
    }
    return std::wstring(boundary.begin(), boundary.end());
}

MultipartBody::MultipartBody(const MultipartPart& part, const std::string& data)
{
    m_header = QelPennonExt::PartHeader(part);
    const std::string header = ToUtf8(m_header);
    // Room for the delimiters with a boundary that had to grow a little.
    constexpr size_t kDelimiterRoom = 256;
    const size_t length = std::strlen(data.c_str());
    const size_t dataSize = part.base64Transfer ? length : length / 4 * 3 + 3;
    m_bytes.reserve(dataSize + header.size() + 2 * kDelimiterRoom);
    // The part's bytes first, so that the boundary can be chosen against
    // them; the opening delimiter and the headers then move in before them
    // within the room reserved.
    if (part.base64Transfer)
        m_bytes.assign(data.begin(), data.begin() + static_cast<std::ptrdiff_t>(length));
    else
        QelHttp::Base64DecodeHttp(data.c_str(), length, m_bytes);
    m_boundary = Boundary(m_bytes, 0);
    const std::string boundary = ToUtf8(m_boundary);
    const std::string opening = "--" + boundary + "\r\n" + header;
    m_bytes.insert(m_bytes.begin(), opening.begin(), opening.end());
    const std::string closing = "\r\n--" + boundary + "--\r\n";
    m_bytes.insert(m_bytes.end(), closing.begin(), closing.end());
}

} // namespace QelPennonExt
