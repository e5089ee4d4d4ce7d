// A private key for TLS client authentication (HttpClientException codes:
// 102 bad parameter, 104 no reader, 126 not PKCS#12, 127 password not ASCII,
// 128 wrong password, 112 no key or not RSA/EC, 129 PKCS#12 parse failure).
#pragma once

#include <common/ClientKeyView.h>

namespace QelHttpClientLib {

class HttpClientKey : public qelstd::ClientKeyView {
public:
    HttpClientKey();
    HttpClientKey(const HttpClientKey&) = default;
    HttpClientKey& operator=(const HttpClientKey&) = default;

protected:
    [[noreturn]] void Fail(int code, const std::wstring& message) const override;
};

} // namespace QelHttpClientLib
