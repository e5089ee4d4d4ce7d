// The time-stamp library's exception, as far as the crypto library holds it.
#pragma once

#include <common/QelException.h>

#include <string>

namespace QelTsp2Lib {

class TspException : public qelstd::QelException {
public:
    TspException(int number, const std::wstring& message, const std::wstring& description);
    std::wstring GetErrorDescription() const override;
    qelstd::QelException* Clone() const override;
    void ReThrow() const override;

private:
    std::wstring m_description;
};

} // namespace QelTsp2Lib
