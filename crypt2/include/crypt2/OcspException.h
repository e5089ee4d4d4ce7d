// The OCSP library's exception and the time-stamp OCSP failure derived from it.
#pragma once

#include <common/QelException.h>

#include <string>

namespace QelOcsp2Lib {

class OcspException : public qelstd::QelException {
public:
    OcspException(int number, const std::wstring& message, const std::wstring& description);
    std::wstring GetErrorDescription() const override;
    qelstd::QelException* Clone() const override;
    void ReThrow() const override;

private:
    std::wstring m_description;
};

} // namespace QelOcsp2Lib

namespace QelCrypt2Lib {

class TimeStampOcspException : public QelOcsp2Lib::OcspException {
public:
    using QelOcsp2Lib::OcspException::OcspException;
    qelstd::QelException* Clone() const override;
    void ReThrow() const override;
};

} // namespace QelCrypt2Lib
