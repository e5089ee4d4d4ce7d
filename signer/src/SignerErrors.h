// What the engine's units share: the error codes that more than one of them
// gives (the text of code n is entry 10000 + n of the text table), the log
// levels, the bits of the crypt, sign and file flags, the algorithm numbers
// of the interfaces, the date formats, and the conversions of texts in the
// current code page and in the text code page.
#pragma once

#include <cstdint>
#include <string>

#include "signer/TResource.h"
#include "signer/TUtil.h"

inline constexpr uint32_t kErrorEncode = 4;
inline constexpr uint32_t kErrorDecode = 5;
inline constexpr uint32_t kErrorInternal = 6;
inline constexpr uint32_t kErrorNoHash = 8;
inline constexpr uint32_t kErrorShow = 9;
inline constexpr uint32_t kErrorNoDialog = 10;
inline constexpr uint32_t kErrorEmpty = 30;
inline constexpr uint32_t kErrorHash = 50;
inline constexpr uint32_t kErrorNoMessage = 504;
inline constexpr uint32_t kErrorParameter = 701;
inline constexpr uint32_t kErrorCertificate = 3000;
inline constexpr uint32_t kErrorCipher = 3029;
inline constexpr uint32_t kErrorNotFound = 3031;
inline constexpr uint32_t kErrorRenewalRefused = 3033;
inline constexpr uint32_t kErrorCsp = 5000;
inline constexpr uint32_t kErrorRead = 7101;
inline constexpr uint32_t kErrorWrite = 7102;
inline constexpr uint32_t kErrorExists = 7103;
inline constexpr uint32_t kErrorNotSupported = 8003;

// Log levels.
inline constexpr uint32_t kMessage = 4;
inline constexpr uint32_t kTrace = 8;

// Crypt flags.
inline constexpr uint32_t kCryptSrcDer = 0x01;
inline constexpr uint32_t kCryptDstDer = 0x02;
inline constexpr uint32_t kCryptDetached = 0x04;
inline constexpr uint32_t kCryptSigningTime = 0x08;
inline constexpr uint32_t kCryptNoGui = 0x10;
inline constexpr uint32_t kCryptSigningCertificate = 0x20;
inline constexpr uint32_t kCryptGuiViewFormated = 0x40;
inline constexpr uint32_t kCryptAuthCertRenewalNotice = 0x80;
inline constexpr uint32_t kCryptAuthCertRenewalWarning = 0x100;
inline constexpr uint32_t kCryptSignCertRenewalNotice = 0x200;
inline constexpr uint32_t kCryptSignCertRenewalRefuse = 0x400;

// Sign flags.
inline constexpr uint32_t kSignWithPolicy = 1;
inline constexpr uint32_t kSignWithTimeStamp = 2;
inline constexpr uint32_t kSignWithCertValues = 4;

// File flags.
inline constexpr uint32_t kFileOverwrite = 1;

// TBase64 encoding with CR LF line ends.
inline constexpr uint32_t kBase64CrLf = 1;

// The COM and C interfaces' algorithm numbers: a hash number plus
// kHashCodes, a cipher number plus kCipherCodes is the engine's id; the low
// bits of an id read back as the number.
inline constexpr int32_t kHashCodes = 0x8000;
inline constexpr int32_t kCipherCodes = 0x6000;
inline constexpr int32_t kValueBits = 0x1FF;

// Date formats of the local dates.
inline constexpr uint32_t kShortDate = 1;
inline constexpr uint32_t kLongDate = 2;

// The engine's own narrow texts are in the text code page.
inline std::string InTextCodePage(const std::u16string& text) {
    return TUtil::WideToMultiByte(text, TResource::GetInstance()->GetCodePage());
}
inline std::u16string FromTextCodePage(const std::string& text) {
    return TUtil::MultiByteToWide(text, TResource::GetInstance()->GetCodePage());
}

// A wide text in the current code page, and back.
inline std::string Narrow(const std::u16string& text) { return TUtil::WideToMultiByte(text, 0); }
inline std::u16string Widen(const std::string& text) { return TUtil::MultiByteToWide(text, 0); }
