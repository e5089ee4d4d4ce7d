// Private key views of the OCSP library (OcspException codes: 102 bad
// parameter, 104 no reader, 126 not PKCS#12, 127 password not ASCII, 128
// wrong password, 112 no key or not RSA/EC, 129 PKCS#12 parse failure).
#pragma once

#include <common/ClientKeyView.h>

namespace QelOcsp2Lib {

class OcspKey : public qelstd::ClientKeyView {
public:
    OcspKey();
    OcspKey(const OcspKey&) = default;
    OcspKey& operator=(const OcspKey&) = default;

protected:
    [[noreturn]] void Fail(int code, const std::wstring& message) const override;
};

} // namespace QelOcsp2Lib
