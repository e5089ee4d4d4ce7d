#include "http/x509/HttpClientKey.h"

#include "http/HttpClientException.h"

namespace QelHttpClientLib {

HttpClientKey::HttpClientKey() : ClientKeyView(L"HttpClientKey", {102, 104, 126, 127, 128, 112, 129}) {}

void HttpClientKey::Fail(int code, const std::wstring& message) const
{
    ThrowHttpClientException(code, message);
}

} // namespace QelHttpClientLib
