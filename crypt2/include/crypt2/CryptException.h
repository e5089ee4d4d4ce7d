// The crypto library's exception and its error table.
#pragma once

#include <common/QelException.h>

#include <cstddef>
#include <cstdint>
#include <string>

namespace QelCrypt2Lib {

class CryptException : public qelstd::QelException {
public:
    CryptException(int code, const wchar_t* message);
    CryptException(int code, const std::wstring& message);
    CryptException(const CryptException&) = default;
    CryptException& operator=(const CryptException&) = default;
    ~CryptException() override;

    std::wstring GetErrorDescription() const override;
    qelstd::QelException* Clone() const override;
    void ReThrow() const override;
    // Description of any code of the library's table.
    virtual std::wstring GetInternalErrorDescription(int code) const;

    int GetCode() const;

private:
    std::wstring m_description;
};

// Table text of a code; "Unspecified error" for codes outside the table.
std::wstring CryptErrorText(int code);

struct CryptErrorEntry {
    int code;
    const wchar_t* text;
};
// The library's table of codes and texts, in the order of their codes.
const CryptErrorEntry* CryptErrorTable(size_t& count);

// Status of a code at the signing library's C interface.
constexpr uint32_t CryptErrorStatus(int code)
{
    return 0x87810000u + (static_cast<uint32_t>(code) & 0xFFFFu);
}

[[noreturn]] void ThrowCryptException(int code, const std::wstring& text);

// A length as the int OpenSSL takes lengths in. Above INT_MAX the int would
// turn negative, which OpenSSL reads as "up to the first NUL" (or worse):
// such a length is refused with 102 and `text`.
int OpenSslLength(size_t length, const wchar_t* text);

// A crypto failure of the time-stamp code, with one integer of its thrower.
class TimeStampException : public CryptException {
public:
    TimeStampException(int extra, int code, const std::wstring& message);
    qelstd::QelException* Clone() const override;
    void ReThrow() const override;
    int GetExtra() const { return m_extra; }

private:
    int m_extra;
};

} // namespace QelCrypt2Lib
