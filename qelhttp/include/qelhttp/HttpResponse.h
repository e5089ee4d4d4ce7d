// A whole HTTP reply as the client returns it.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <vector>

namespace QelHttp {

struct HttpResponse {
    int32_t StatusCode = 0;
    // Content-Transfer-Encoding, else X-Content-Transfer-Encoding.
    std::wstring TransferEncoding;
    std::wstring ContentType;
    // Content-Disposition parameters, keys upper case ("FILENAME").
    std::map<std::wstring, std::wstring> ContentDisposition;
    // Every header byte as received, status lines included.
    std::vector<unsigned char> Header;
    std::vector<unsigned char> Body;
};

} // namespace QelHttp
