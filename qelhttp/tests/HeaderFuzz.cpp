// Reply header bytes of any shape through the field lookup, the
// Content-Disposition parameters and what transfers read of them; the same
// bytes through the base64 of the transfers.
#include <qelhttp/HeaderFields.h>
#include <qelhttp/HttpException.h>
#include <qelhttp/HttpReplyValues.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const std::vector<unsigned char> header(data, data + size);
    QelHttp::HttpResponse reply;
    for (const char* name : {"Content-Type", "Content-Disposition", "Content-Transfer-Encoding"}) {
        std::string value;
        if (QelHttp::FindHeaderField(header, name, value)) {
            for (const auto& parameter : QelHttp::DispositionParameters(value))
                reply.ContentDisposition[std::wstring(parameter.first.begin(), parameter.first.end())] =
                    std::wstring(parameter.second.begin(), parameter.second.end());
            reply.TransferEncoding = std::wstring(value.begin(), value.end());
        }
    }
    QelHttp::IsBase64Transfer(reply);
    QelHttp::DispositionName(reply);
    QelHttp::DispositionFileName(reply);
    QelHttp::DispositionFileNameStar(reply);
    // Decoded bytes encode to a text that decodes to them again.
    std::vector<unsigned char> bytes;
    try {
        QelHttp::Base64DecodeHttp(reinterpret_cast<const char*>(data), size, bytes);
    } catch (const QelHttp::HttpException& e) {
        if (e.Code != 125)
            std::abort();
        return 0;
    }
    if (bytes.empty())
        return 0;
    std::string text;
    QelHttp::Base64EncodeHttp(bytes.data(), bytes.size(), text);
    std::vector<unsigned char> again;
    QelHttp::Base64DecodeHttp(text.c_str(), again);
    if (again != bytes)
        std::abort();
    return 0;
}
