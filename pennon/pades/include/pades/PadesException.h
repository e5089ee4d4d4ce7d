// The PAdES library's exception: a code of its message table (Czech, Slovak,
// English) and a detail text of the throw site.
#pragma once

#include <common/QelException.h>

#include <cstdint>
#include <string>

namespace QelPades2Lib {

class PadesException : public qelstd::QelException {
public:
    enum Language { Czech = 0, Slovak = 1, English = 2 };

    PadesException(int32_t code, const std::wstring& text = std::wstring());

    // The table text of the code in that language (any other index:
    // English); "Unknown error." and its translations for codes outside the
    // table.
    std::wstring GetMessage(int language) const;
    static std::wstring MessageOf(int32_t code, int language);

    // The English text.
    std::wstring GetErrorDescription() const override;
    qelstd::QelException* Clone() const override;
    void ReThrow() const override;

    int32_t GetCode() const { return errorNumber_; }
};

// Status of a code at the signing library's C interface.
constexpr int32_t PadesErrorStatus(int32_t code)
{
    return static_cast<int32_t>(0x87850000u | (static_cast<uint32_t>(code) & 0xFFFFu));
}

} // namespace QelPades2Lib
