// The multipart/form-data body of an upload: one part whose headers are
// rebuilt from a content record, made at its final size with the part's
// bytes written into it once.
#pragma once

#include <string>
#include <vector>

namespace QelPennonExt {

struct MultipartPart {
    std::wstring contentType;
    std::wstring name;
    std::wstring fileName;
    std::wstring fileNameStar; // written as it is, unquoted
    bool base64Transfer = false;
};

class MultipartBody {
public:
    // "--<seconds since 1970>--", with random hexadecimal digits added
    // while the part's data holds it.
    static std::wstring Boundary(const std::vector<unsigned char>& data, size_t from);

    // The body for the part: `data` is the part's base64 text (up to a zero
    // byte), sent as it is when the part is declared base64 and decoded
    // into the body otherwise (HttpException 125 when it is not base64).
    MultipartBody(const MultipartPart& part, const std::string& data);

    // "multipart/form-data; boundary=<boundary>".
    std::wstring ContentType() const { return L"multipart/form-data; boundary=" + m_boundary; }
    const std::wstring& BoundaryText() const { return m_boundary; }
    const std::vector<unsigned char>& Bytes() const { return m_bytes; }
    // The part's header lines.
    const std::wstring& PartHeader() const { return m_header; }

private:
    std::wstring m_boundary;
    std::wstring m_header;
    std::vector<unsigned char> m_bytes;
};

} // namespace QelPennonExt
