// The extension's own failure: a small code (0, 100 to 115) and a message,
// turned into a 0x8782xxxx status only by the export frame.
#pragma once

#include <common/QelException.h>

#include <cstdint>
#include <string>

namespace QelPennonExt {

class OvkxException : public qelstd::QelException {
public:
    static constexpr int32_t InvalidParameter = 100;
    static constexpr int32_t Internal = 101;
    static constexpr int32_t InvalidState = 102;
    static constexpr int32_t EmptyDownload = 103;
    static constexpr int32_t Base64Decoding = 104;
    static constexpr int32_t Base64Encoding = 105;
    static constexpr int32_t FileAccess = 106;
    static constexpr int32_t NotImplemented = 107;
    static constexpr int32_t InvalidPath = 108;
    static constexpr int32_t XmlElementMissing = 109;
    static constexpr int32_t XmlAttributeMissing = 110;
    static constexpr int32_t XmlValueInvalid = 111;
    static constexpr int32_t XmlParse = 112;
    static constexpr int32_t SignerNotFound = 113;
    static constexpr int32_t SignerNotInStore = 114;
    static constexpr int32_t SignerNotValid = 115;

    OvkxException(int32_t code, const std::wstring& message = std::wstring());

    std::wstring GetErrorDescription() const override;
    qelstd::QelException* Clone() const override;
    void ReThrow() const override;
    // The status the exports return for the code.
    int32_t GetErrorCode() const;
};

// Throws an OvkxException; a null message is empty.
[[noreturn]] void ThrowOvkxException(int32_t code, const wchar_t* message = nullptr);

} // namespace QelPennonExt
