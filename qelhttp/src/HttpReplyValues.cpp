#include "qelhttp/HttpReplyValues.h"

#include "qelhttp/HttpException.h"

#include <platform/Base64Codec.h>
#include <platform/CryptoApiString.h>

#include <climits>
#include <cstring>
#include <cwctype>

namespace QelHttp {
namespace {

std::wstring Parameter(const HttpResponse& reply, const wchar_t* key)
{
    const auto it = reply.ContentDisposition.find(key);
    return it == reply.ContentDisposition.end() ? std::wstring() : it->second;
}

} // namespace

bool IsBase64Transfer(const HttpResponse& reply)
{
    std::wstring upper = reply.TransferEncoding;
    for (wchar_t& c : upper)
        c = static_cast<wchar_t>(std::towupper(static_cast<wint_t>(c)));
    return upper.find(L"BASE64") != std::wstring::npos;
}

std::wstring DispositionName(const HttpResponse& reply)
{
    return Parameter(reply, L"NAME");
}

std::wstring DispositionFileName(const HttpResponse& reply)
{
    return Parameter(reply, L"FILENAME");
}

std::wstring DispositionFileNameStar(const HttpResponse& reply)
{
    return Parameter(reply, L"FILENAME*");
}

size_t Base64DecodeHttp(const char* text, std::vector<unsigned char>& out)
{
    if (text == nullptr)
        throw HttpException(102, L"in = NULL");
    return Base64DecodeHttp(text, std::strlen(text), out);
}

size_t Base64DecodeHttp(const char* text, size_t length, std::vector<unsigned char>& out)
{
    if (text == nullptr)
        throw HttpException(102, L"in = NULL");
    if (length == 0)
        return 0;
    if (length > UINT32_MAX)
        throw HttpException(125);
    const qelwin::DWORD textLength = static_cast<qelwin::DWORD>(length);
    qelwin::DWORD size = 0;
    if (!qelwin::CryptStringToBinaryA(text, textLength, qelwin::CRYPT_STRING_BASE64_ANY, nullptr, &size, nullptr,
                                      nullptr))
        throw HttpException(125);
    // Decoded straight behind what `out` holds: no second copy of the bytes.
    const size_t before = out.size();
    out.resize(before + size);
    if (!qelwin::CryptStringToBinaryA(text, textLength, qelwin::CRYPT_STRING_BASE64_ANY, out.data() + before, &size,
                                      nullptr, nullptr)) {
        out.resize(before);
        throw HttpException(125);
    }
    out.resize(before + size);
    return size;
}

size_t Base64EncodeHttp(const unsigned char* bytes, size_t count, std::string& out)
{
    if (bytes == nullptr)
        throw HttpException(102, L"in = NULL");
    if (count == 0)
        throw HttpException(102, L"len = 0");
    const size_t length = (count + 2) / 3 * 4;
    if (count > static_cast<size_t>(INT_MAX) / 4 * 3)
        throw HttpException(124);
    qelwin::Base64Encode(bytes, count, qelwin::Base64EncodeRules(), out);
    return length;
}

} // namespace QelHttp
