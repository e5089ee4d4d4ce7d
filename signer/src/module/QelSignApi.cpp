// The C interface of libQelSigner.so: the QelSign_* functions over one
// engine for the process. Every call holds one lock, so two threads never
// work in the engine at once and the engine is not destroyed under a call.
// Results go back through the caller's buffer and its size, in and out.
#include <cstdint>
#include <cstring>
#include <memory>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

#include "../SignerErrors.h"
#include "signer/QelSignArguments.h"
#include "signer/TResource.h"
#include "signer/TSigner.h"
#include "signer/TUtil.h"
#include "signer/certificates/TBase64.h"
#include "signer/cryptoapi/TPkcs7.h"

namespace {

// Codes of this layer, next to the engine's own error numbers that the same functions return.
constexpr int32_t kNotInitialised = 8001;
constexpr int32_t kBufferTooSmall = 8002;
// The wide outputs answer with the Windows codes ERROR_INVALID_PARAMETER and ERROR_MORE_DATA,
// where the narrow ones give kErrorEmpty and 8002.
constexpr int32_t kWideSizeMissing = 87;
constexpr int32_t kWideTooSmall = 234;
// One signer record is a 4-byte serial number followed by the 4096-byte issuer field. Callers step
// through the buffer by this size, so it is part of the interface.
constexpr size_t kRecordSize = 4100;
constexpr size_t kIssuerField = 4096;
// TUtil reads code page 0 as UTF-8, so the parameters called ANSI here are taken as UTF-8.
constexpr uint32_t kAnsi = 0;

// Guards the engine pointer and the code page. The mutex is not recursive, so an exported function
// must not call another one that locks: it would wait for itself.
std::mutex g_lock;
// Ended by QelSign_UnInitialize only. A host that exits, or unloads the
// module, without it leaves the engine in place: no static destructor ends
// it, since ending it then would reach the configuration, the registry and
// the stores, which other units' static destructors may already have ended.
TSigner* g_engine = nullptr;
// The page in which ApiText reads parameters and NarrowOut writes results; 0 means UTF-8. It does
// not belong to the engine, so it can be set before QelSign_Initialize and outlives
// QelSign_UnInitialize.
uint32_t g_apiCodePage = 0;

// This layer's own failure, recorded as the engine's last error.
int32_t Fail(int32_t code) {
    // Without an engine there is nowhere to record the failure and the code is only returned. Code
    // 0 leaves the last error alone, so callers can pass any result through here.
    if (code != 0 && g_engine) {
        // The two wide codes are stored with an empty text, not through SetLastError like the
        // others.
        if (code == kWideSizeMissing || code == kWideTooSmall) {
            g_engine->SetLastErrorNumber(static_cast<uint32_t>(code));
            g_engine->SetLastErrorStr(std::string());
        } else {
            g_engine->SetLastError(static_cast<uint32_t>(code));
        }
    }
    return code;
}

// For operations where the engine has already recorded its own error, so nothing is recorded
// again. The engine must exist and the lock be held, or the number could belong to another call.
int32_t EngineResult(bool succeeded) {
    return succeeded ? 0 : static_cast<int32_t>(g_engine->GetLastErrorNumber());
}

// Null becomes empty text, so an optional parameter reaches the engine as an empty string.
std::u16string ApiText(const char* text) {
    return text == nullptr ? std::u16string() : TUtil::MultiByteToWide(std::string(text), g_apiCodePage);
}
std::u16string AnsiText(const char* text) {
    return text == nullptr ? std::u16string() : TUtil::MultiByteToWide(std::string(text), kAnsi);
}
// Passes the bytes on unchanged, for engine calls that take narrow text.
std::string AnsiNarrow(const char* text) { return text == nullptr ? std::string() : std::string(text); }
bool Empty(const char* text) { return text == nullptr || *text == '\0'; }

// The buffer protocol: the needed size always written back, the bytes
// copied only when they fit.
int32_t CopyOut(const void* data, size_t needed, bool fits, void* buffer, int32_t* size, size_t unit,
                int32_t tooSmall) {
    int32_t code = 0;
    // A null buffer is a question for the size: it returns 0 and writes the size needed. For the
    // text "abc" that is 4; a buffer of 3 then gets nothing but the code for too small and the 4
    // again, and a buffer of 4 is filled.
    if (buffer != nullptr) {
        // The size and needed count units, which are two bytes each for wide text; only the copy
        // turns them into bytes.
        if (fits)
            std::memcpy(buffer, data, needed * unit);
        else
            code = tooSmall;
    }
    *size = static_cast<int32_t>(needed);
    return Fail(code);
}

int32_t NarrowBytesOut(const std::string& text, char* buffer, int32_t* size) {
    if (size == nullptr)
        return Fail(kErrorEmpty);
    // The terminator becomes part of the data, so it is counted in the size and copied with the
    // text.
    const std::string withEnd(text.c_str(), text.size() + 1);
    // Strictly greater leaves room for the terminator. The signed comparison makes a negative size
    // count as too small.
    return CopyOut(withEnd.data(), withEnd.size(), *size > static_cast<int32_t>(text.size()), buffer, size, 1,
                   kBufferTooSmall);
}
int32_t NarrowOut(const std::u16string& text, char* buffer, int32_t* size) {
    if (size == nullptr)
        return Fail(kErrorEmpty);
    // The text is converted before it is measured, since its length in bytes depends on the API
    // code page.
    return NarrowBytesOut(TUtil::WideToMultiByte(text, g_apiCodePage), buffer, size);
}
int32_t WideOut(const std::u16string& text, char16_t* buffer, int32_t* size) {
    if (size == nullptr)
        return Fail(kWideSizeMissing);
    const std::u16string withEnd(text.c_str(), text.size() + 1);
    // Sizes here count char16_t units with the terminator, not bytes.
    return CopyOut(withEnd.data(), withEnd.size(), *size > static_cast<int32_t>(text.size()), buffer, size,
                   sizeof(char16_t), kWideTooSmall);
}
int32_t ByteOut(const std::vector<uint8_t>& bytes, uint8_t* buffer, int32_t* size) {
    if (size == nullptr)
        return Fail(kErrorEmpty);
    // Bytes have no terminator, so a buffer of exactly their length is enough.
    return CopyOut(bytes.data(), bytes.size(), *size >= static_cast<int32_t>(bytes.size()), buffer, size, 1,
                   kBufferTooSmall);
}

// Signer records of a message, packed.
int32_t RecordsOut(const std::vector<TCertInfo>& signers, void* records, int32_t* size) {
    // Two signers need 8200 bytes. The size is in bytes, not in records.
    const size_t needed = signers.size() * kRecordSize;
    int32_t code = 0;
    if (records != nullptr) {
        // Both sides are widened to signed 64 bits, so a negative size is too small instead of
        // turning into a huge unsigned number. The list goes out whole or not at all.
        if (static_cast<int64_t>(needed) > static_cast<int64_t>(*size)) {
            code = kBufferTooSmall;
        } else {
            auto* out = static_cast<uint8_t*>(records);
            for (const TCertInfo& signer : signers) {
                const int32_t serial = QelSignArguments::SerialField(signer.serialHex);
                // Copied bytewise, so the caller's buffer needs no particular alignment.
                std::memcpy(out, &serial, sizeof serial);
                char* issuer = reinterpret_cast<char*>(out + sizeof serial);
                // Clearing the whole field gives the name its terminator and leaves no old bytes
                // of the caller's buffer behind it.
                std::memset(issuer, 0, kIssuerField);
                // At most 4095 bytes are taken, so a longer issuer name is cut and the last byte
                // stays zero.
                std::memcpy(issuer, signer.issuerDn.data(), std::min(signer.issuerDn.size(), kIssuerField - 1));
                out += kRecordSize;
            }
        }
    }
    *size = static_cast<int32_t>(needed);
    return Fail(code);
}

// Any failure to read the signers becomes kErrorNoMessage. The caller records it with Fail, as
// nothing is recorded here.
int32_t ListSigners(const TPkcs7& message, std::vector<TCertInfo>& signers) {
    uint32_t count = 0;
    if (message.GetSignerCount(count) != 0)
        return static_cast<int32_t>(kErrorNoMessage);
    // A message without signers is a success with an empty list, for which RecordsOut reports a
    // size of 0.
    if (count == 0)
        return 0;
    return message.GetSignerRecords(g_engine->CryptoApi(), signers, nullptr, 0, count) == 0 ? 0 : static_cast<int32_t>(kErrorNoMessage);
}

// An engine operation with a text result passed back as narrow out.
template <class F>
int32_t TextOperation(char* buffer, int32_t* size, F operation) {
    // The operation runs before the buffer is looked at, so a call that only asks for the size
    // does the full work, and the next call does it again. When the operation fails, neither
    // buffer nor size is written.
    std::u16string out;
    if (!operation(out))
        return EngineResult(false);
    return NarrowOut(out, buffer, size);
}

} // namespace

// C linkage keeps the names unmangled, and the default visibility exports them even in a build
// that hides symbols.
#define QELSIGN_EXPORT extern "C" __attribute__((visibility("default")))
// Declares the guard in the function's own scope, so the lock is held until the function returns,
// results copied out included.
#define LOCKED std::lock_guard<std::mutex> guard(g_lock)
// Goes first in a body, before parameters are checked: without an engine the answer is 8001 even
// for bad arguments. It declares variables and may return, so it cannot stand as a single
// statement under an if. The cast to void quiets the warning where engine is not used.
#define ENGINE                     \
    LOCKED;                        \
    if (!g_engine)                 \
        return kNotInitialised;    \
    TSigner& engine = *g_engine;   \
    (void)engine

QELSIGN_EXPORT int32_t QelSign_Initialize() {
    LOCKED;
    // A repeated call keeps the existing engine with its settings. Calls are not counted, so one
    // QelSign_UnInitialize ends it however often this was called.
    if (!g_engine) {
        // An exception must not pass through the C interface into a host that cannot handle it, so
        // a failed construction becomes a code.
        try {
            g_engine = new TSigner();
        } catch (...) {
            return kNotInitialised;
        }
    }
    return 0;
}

QELSIGN_EXPORT int32_t QelSign_UnInitialize() {
    LOCKED;
    // The pointer is already null when the destructor runs, and deleting null does nothing, so a
    // second call succeeds too.
    delete std::exchange(g_engine, nullptr);
    return 0;
}

QELSIGN_EXPORT int32_t QelSign_Reset() {
    ENGINE;
    engine.Reset();
    return 0;
}

QELSIGN_EXPORT int32_t QelSign_SetAPIStringParamCodePage(uint32_t codePage) {
    // Needs only the lock, not an engine.
    LOCKED;
    g_apiCodePage = codePage;
    return 0;
}

QELSIGN_EXPORT int32_t QelSign_GetAPIStringParamCodePage(uint32_t* codePage) {
    LOCKED;
    if (codePage == nullptr)
        return Fail(kErrorEmpty);
    *codePage = g_apiCodePage;
    return 0;
}

QELSIGN_EXPORT int32_t QelSign_GetVersion(uint32_t* version) {
    ENGINE;
    // Part 0 of the version goes into the upper 16 bits and part 1 into the lower: 5 and 2 give
    // 0x00050002.
    if (version == nullptr)
        return Fail(kErrorEmpty);
    *version = (TSigner::GetVersionNumber(0) << 16) | (TSigner::GetVersionNumber(1) & 0xFFFF);
    return 0;
}

QELSIGN_EXPORT int32_t QelSign_GetAbout(char* buffer, int32_t* size) {
    ENGINE;
    std::string text;
    engine.About(text);
    // The engine's text is in the text code page, so it passes through UTF-16 to come out in the
    // API code page.
    return NarrowOut(FromTextCodePage(text), buffer, size);
}

// Answers the same with or without an engine, takes no lock and leaves the last error alone.
QELSIGN_EXPORT int32_t QelSign_GetCheckTrustedIssuer() { return static_cast<int32_t>(kErrorNotSupported); }
QELSIGN_EXPORT int32_t QelSign_SetCheckTrustedIssuer() { return static_cast<int32_t>(kErrorNotSupported); }

QELSIGN_EXPORT int32_t QelSign_Sign(const char* message, int32_t addCerts, const char* serial, const char* issuerDn,
                                    char* buffer, int32_t* size) {
    ENGINE;
    if (Empty(message) || size == nullptr)
        return Fail(kErrorEmpty);
    // The message is read in the API code page, but the serial number and issuer as UTF-8. With a
    // null buffer this signs just to learn the size, and the call that fetches the text signs
    // again.
    return TextOperation(buffer, size, [&](std::u16string& out) {
        return engine.SignString(ApiText(message), addCerts, false, AnsiText(serial), AnsiText(issuerDn), out);
    });
}

QELSIGN_EXPORT int32_t QelSign_AddSigner(const char* pkcs7, int32_t addCerts, const char* serial, const char* issuerDn,
                                         char* buffer, int32_t* size) {
    ENGINE;
    if (Empty(pkcs7) || size == nullptr)
        return Fail(kErrorEmpty);
    // As with signing, a size query adds the signer in full and the result is dropped; the message
    // passed in is never changed.
    return TextOperation(buffer, size, [&](std::u16string& out) {
        return engine.AddSigner(ApiText(pkcs7), addCerts, AnsiText(serial), AnsiText(issuerDn), out);
    });
}

QELSIGN_EXPORT int32_t QelSign_SignAuthenticationString(const char* message, const char* issuerDn, char* buffer,
                                                        int32_t* size) {
    ENGINE;
    if (Empty(message) || size == nullptr)
        return Fail(kErrorEmpty);
    // The message is read as UTF-8 here and not in the API code page, unlike in QelSign_Sign.
    return TextOperation(buffer, size, [&](std::u16string& out) {
        return engine.SignAuthenticationString(AnsiText(message), AnsiText(issuerDn), out);
    });
}

QELSIGN_EXPORT int32_t QelSign_SignIdpAuthenticationString(const char* message, const char* issuerDn, char* buffer,
                                                           int32_t* size) {
    ENGINE;
    if (Empty(message) || size == nullptr)
        return Fail(kErrorEmpty);
    // Also reads its message as UTF-8, whatever QelSign_SetAPIStringParamCodePage has set.
    return TextOperation(buffer, size, [&](std::u16string& out) {
        return engine.SignIdpAuthenticationString(AnsiText(message), AnsiText(issuerDn), out);
    });
}

QELSIGN_EXPORT int32_t QelSign_SignFile(const char* source, const char* destination, const char* certificate,
                                        int32_t internal, int32_t addCertificate, int32_t pem, const char* logFile) {
    ENGINE;
    // Both paths and the certificate are required; a null log file is passed on as empty text.
    if (Empty(source) || Empty(destination) || Empty(certificate))
        return Fail(kErrorEmpty);
    return EngineResult(engine.SignFile(AnsiText(source), AnsiText(destination), AnsiText(certificate), internal,
                                        addCertificate, pem, AnsiText(logFile)));
}

QELSIGN_EXPORT int32_t QelSign_Verify(const char* message, char* buffer, int32_t* size) {
    ENGINE;
    if (Empty(message) || size == nullptr)
        return Fail(kErrorEmpty);
    // The text goes out only when the engine reports success; otherwise its error number is
    // returned and the buffer stays as it was.
    return TextOperation(buffer, size,
                         [&](std::u16string& out) { return engine.VerifyMessage(ApiText(message), out); });
}

QELSIGN_EXPORT int32_t QelSign_Pkcs7Set(const uint8_t* data, int32_t length) {
    ENGINE;
    if (data == nullptr || length <= 0)
        return Fail(kErrorEmpty);
    // The crypt flags decide how the same bytes are read: as binary DER, or as text in the API
    // code page. The flag must therefore be set before this call. The length bounds the data, so
    // the text needs no terminator.
    if ((engine.GetCryptFlags() & kCryptSrcDer) != 0)
        return EngineResult(engine.Pkcs7SetDer(std::vector<uint8_t>(data, data + length)));
    return EngineResult(engine.Pkcs7SetPem(
        TUtil::MultiByteToWide(std::string(reinterpret_cast<const char*>(data), static_cast<size_t>(length)),
                               g_apiCodePage)));
}

QELSIGN_EXPORT int32_t QelSign_Pkcs7Clear() {
    ENGINE;
    return EngineResult(engine.Pkcs7Clear());
}

QELSIGN_EXPORT int32_t QelSign_Pkcs7GetSignerCount(int32_t* count) {
    ENGINE;
    if (count == nullptr)
        return Fail(kErrorEmpty);
    uint32_t value = 0;
    // The count is written only on success, so after a failure the caller's variable keeps its old
    // value.
    if (!engine.Pkcs7GetSignerCount(value))
        return EngineResult(false);
    *count = static_cast<int32_t>(value);
    return 0;
}

QELSIGN_EXPORT int32_t QelSign_Pkcs7GetSignerCert(int32_t index, uint8_t* buffer, int32_t* size) {
    ENGINE;
    if (size == nullptr)
        return Fail(kErrorEmpty);
    std::u16string pem;
    if (!engine.Pkcs7GetSignerCert(index, true, pem))
        return EngineResult(false);
    // The engine delivers PEM, and the destination flag decides the form handed out. Text includes
    // a terminator in its size, DER does not, so a size asked for under one setting does not hold
    // for the other.
    if ((engine.GetCryptFlags() & kCryptDstDer) == 0)
        return NarrowOut(pem, reinterpret_cast<char*>(buffer), size);
    std::vector<uint8_t> der;
    // Decoding to nothing counts as a failure, so an empty certificate is never returned as
    // success.
    if (!TBase64().Decode(TUtil::WideToMultiByte(pem, kAnsi), der) || der.empty())
        return Fail(kErrorDecode);
    return ByteOut(der, buffer, size);
}

QELSIGN_EXPORT int32_t QelSign_Pkcs7GetSignerInfo(void* records, int32_t* size) {
    ENGINE;
    if (size == nullptr)
        return Fail(kErrorEmpty);
    std::vector<TCertInfo> signers;
    // Lists the signers of the message held by the engine, the one that QelSign_Pkcs7Set loads.
    if (const int32_t code = ListSigners(engine.Pkcs7(), signers); code != 0)
        return Fail(code);
    return RecordsOut(signers, records, size);
}

QELSIGN_EXPORT int32_t QelSign_GetSignerInfo(const char* text, void* records, int32_t* size) {
    ENGINE;
    if (Empty(text) || size == nullptr)
        return Fail(kErrorEmpty);
    std::vector<uint8_t> der;
    // The text is decoded as Base64 whatever the source flag says, unlike in QelSign_Pkcs7Set.
    if (!TBase64().Decode(std::string(text), der) || der.empty())
        return Fail(kErrorDecode);
    // A message of its own, so the one loaded in the engine stays in place.
    TPkcs7 message;
    if (const int code = message.Open(der, 0, false, nullptr); code != 0)
        return code;
    std::vector<TCertInfo> signers;
    if (const int32_t code = ListSigners(message, signers); code != 0)
        return Fail(code);
    return RecordsOut(signers, records, size);
}

// The caller's buffer has no size: it must hold the decimal serial number
// and its terminator.
QELSIGN_EXPORT int32_t QelSign_SetSignCert(const char* issuerDn, char* serial) {
    ENGINE;
    if (serial == nullptr)
        return Fail(kErrorEmpty);
    // Cleared before the engine is asked, so after a failed selection the caller finds an empty
    // string and no old number.
    serial[0] = '\0';
    TCertInfo record;
    // A null issuer is passed on as empty text.
    if (!engine.SetCertSign(AnsiNarrow(issuerDn), record))
        return EngineResult(false);
    const std::string decimal = record.GetSerialNumberDec();
    // The extra byte is the terminator.
    std::memcpy(serial, decimal.c_str(), decimal.size() + 1);
    return 0;
}

QELSIGN_EXPORT int32_t QelSign_SetCertAuthentication(const char* issuerDn) {
    ENGINE;
    return EngineResult(engine.SetCertAuthentication(AnsiNarrow(issuerDn)));
}

QELSIGN_EXPORT int32_t QelSign_SetIdpCertAuthentication(const char* issuerDn) {
    ENGINE;
    return EngineResult(engine.SetIdpCertAuthentication(AnsiNarrow(issuerDn)));
}

QELSIGN_EXPORT int32_t QelSign_ShowDefaultCertSenderAuthentication() {
    ENGINE;
    return EngineResult(engine.ShowCertAuthentication());
}

QELSIGN_EXPORT int32_t QelSign_ShowDefaultCertSenderSignature() {
    ENGINE;
    return EngineResult(engine.ShowCertSign());
}

QELSIGN_EXPORT int32_t QelSign_ShowIdpDefaultCertSenderAuthentication() {
    ENGINE;
    return EngineResult(engine.ShowIdpCertAuthentication());
}

QELSIGN_EXPORT int32_t QelSign_FindCertificate(const char* serial, const uint8_t* issuer, int32_t issuerLength,
                                               int32_t myStore, uint8_t* buffer, int32_t* size) {
    ENGINE;
    if (Empty(serial) || size == nullptr)
        return Fail(kErrorEmpty);
    std::vector<uint8_t> issuerDer;
    // The issuer bytes are checked and turned into DER before the search, and a failure there is
    // recorded as this layer's own.
    if (const uint32_t code = QelSignArguments::IssuerCertificate(issuer, issuerLength, issuerDer); code != 0)
        return Fail(static_cast<int32_t>(code));
    std::vector<uint8_t> der;
    if (!engine.FindCertificateBySnIssuer(myStore != 0, AnsiNarrow(serial), issuerDer, der))
        return EngineResult(false);
    // The same flag as in QelSign_Pkcs7GetSignerCert: raw DER without a terminator, or Base64 text
    // with one.
    if ((engine.GetCryptFlags() & kCryptDstDer) != 0)
        return ByteOut(der, buffer, size);
    std::string text;
    if (!TBase64().Encode(der, text))
        return Fail(kErrorEncode);
    return NarrowBytesOut(text, reinterpret_cast<char*>(buffer), size);
}

QELSIGN_EXPORT int32_t QelSign_GetCertValue(const uint8_t* certificate, int32_t length, int32_t kind, char* buffer,
                                            int32_t* size) {
    ENGINE;
    // The order matters: the first byte may be read only once the pointer and the length have
    // passed. A leading zero byte counts as an empty certificate.
    if (certificate == nullptr || length <= 0 || certificate[0] == 0 || size == nullptr)
        return Fail(kErrorEmpty);
    std::string text;
    // The input is brought into text form first, as the engine's GetCertValue takes the
    // certificate as text.
    if (const uint32_t code = QelSignArguments::CertificateText(certificate, static_cast<size_t>(length), text);
        code != 0)
        return Fail(static_cast<int32_t>(code));
    return TextOperation(buffer, size, [&](std::u16string& out) { return engine.GetCertValue(text, kind, out); });
}

QELSIGN_EXPORT int32_t QelSign_GetCertSelSerialNumbers(char* buffer, int32_t* size) {
    ENGINE;
    return NarrowOut(FromTextCodePage(engine.GetCertSelSerialNumbers()), buffer, size);
}

QELSIGN_EXPORT int32_t QelSign_SetCertSelSerialNumbers(const char* serials) {
    ENGINE;
    // Null is passed on as an empty string, and the call reports success in either case.
    engine.SetCertSelSerialNumbers(AnsiNarrow(serials));
    return 0;
}

QELSIGN_EXPORT int32_t QelSign_EncodeBase64(const uint8_t* data, int32_t length, char* buffer, int32_t* size) {
    ENGINE;
    if (data == nullptr || length <= 0 || size == nullptr)
        return Fail(kErrorEmpty);
    std::string text;
    if (!engine.EncodeBase64(std::vector<uint8_t>(data, data + length), text))
        return EngineResult(false);
    // The Base64 text goes out as it is, with no code page conversion; its size includes the
    // terminator.
    return NarrowBytesOut(text, buffer, size);
}

QELSIGN_EXPORT int32_t QelSign_DecodeBase64(const char* text, uint8_t* buffer, int32_t* size) {
    ENGINE;
    if (Empty(text) || size == nullptr)
        return Fail(kErrorEmpty);
    std::vector<uint8_t> bytes;
    // The text goes from the API code page through UTF-16 to UTF-8 before it is decoded.
    if (!engine.DecodeBase64(TUtil::WideToMultiByte(ApiText(text), kAnsi), bytes))
        return EngineResult(false);
    return ByteOut(bytes, buffer, size);
}

QELSIGN_EXPORT int32_t QelSign_GetCurrentCSP(char* buffer, int32_t* size) {
    ENGINE;
    std::string name;
    engine.GetCurrentCSP(name);
    return NarrowOut(FromTextCodePage(name), buffer, size);
}

QELSIGN_EXPORT int32_t QelSign_SetCurrentCSP(const char* name) {
    ENGINE;
    // An empty name is refused here and never reaches the engine.
    if (Empty(name))
        return Fail(kErrorEmpty);
    return EngineResult(engine.SetCurrentCSP(AnsiNarrow(name)));
}

QELSIGN_EXPORT int32_t QelSign_SelectCurrentCSP(char* buffer, int32_t* size) {
    ENGINE;
    std::string name;
    // The name is written out only after a successful selection; otherwise buffer and size stay
    // untouched.
    if (!engine.SelectCurrentCSP(name))
        return EngineResult(false);
    return NarrowOut(FromTextCodePage(name), buffer, size);
}

QELSIGN_EXPORT int32_t QelSign_SetPresentCardCSP(char* buffer, int32_t* size) {
    ENGINE;
    std::string name;
    // Returns the engine's error number when no provider could be set, and writes no name then.
    if (!engine.SetPresentCardCSP(name))
        return EngineResult(false);
    return NarrowOut(FromTextCodePage(name), buffer, size);
}

QELSIGN_EXPORT int32_t QelSign_GetProviderInfo(int32_t kind, const char* name, int32_t type, char* buffer,
                                               int32_t* size) {
    ENGINE;
    // The name is optional: null reaches the engine as empty text. A null size is caught in
    // NarrowOut, after the query has run.
    return TextOperation(buffer, size, [&](std::u16string& out) {
        return engine.GetProviderInfo(kind, AnsiNarrow(name), static_cast<uint32_t>(type), out);
    });
}

// The integer settings: a getter writes through its pointer, a setter
// passes its value on.
#define QELSIGN_GETTER(name, expression)                     \
    QELSIGN_EXPORT int32_t QelSign_Get##name(int32_t* value) { \
        ENGINE;                                              \
        if (value == nullptr)                                \
            return Fail(kErrorEmpty);                           \
        *value = static_cast<int32_t>(expression);           \
        return 0;                                            \
    }
// The statement uses the names engine and value from the macro's body. Its result is ignored and
// the call returns 0, so a setting that the engine can refuse needs a function of its own, as with
// the language number below.
#define QELSIGN_SETTER(name, statement)                       \
    QELSIGN_EXPORT int32_t QelSign_Set##name(int32_t value) { \
        ENGINE;                                               \
        statement;                                            \
        return 0;                                             \
    }

// The name becomes part of the exported symbol, here QelSign_GetApplicationProfile, so renaming an
// entry breaks the hosts that call it. The two day settings keep only their low 16 bits: 65537 is
// passed on as 1.
QELSIGN_GETTER(ApplicationProfile, engine.GetAppProfile())
QELSIGN_SETTER(ApplicationProfile, engine.SetAppProfile(static_cast<uint32_t>(value)))
QELSIGN_GETTER(CryptFlags, engine.GetCryptFlags())
QELSIGN_SETTER(CryptFlags, engine.SetCryptFlags(static_cast<uint32_t>(value)))
QELSIGN_GETTER(VerifyFlags, engine.GetVerifyFlags())
QELSIGN_SETTER(VerifyFlags, engine.SetVerifyFlags(static_cast<uint32_t>(value)))
QELSIGN_GETTER(CertSelFlags, engine.GetCertSelFlags())
QELSIGN_SETTER(CertSelFlags, engine.SetCertSelFlags(static_cast<uint32_t>(value)))
QELSIGN_GETTER(CertOpenStoreFlags, engine.GetCertOpenStoreFlags())
QELSIGN_SETTER(CertOpenStoreFlags, engine.SetCertOpenStoreFlags(static_cast<uint32_t>(value)))
QELSIGN_SETTER(CertDaysToExpireNotice, engine.SetCertDaysToExpireNotice(static_cast<uint32_t>(value) & 0xFFFF))
QELSIGN_SETTER(CertDaysToExpireWarning, engine.SetCertDaysToExpireWarning(static_cast<uint32_t>(value) & 0xFFFF))
QELSIGN_GETTER(CfgLanguageNumber, engine.GetCfgLanguageNumber())
QELSIGN_SETTER(CodePage, engine.SetCodePage(static_cast<uint32_t>(value)))
QELSIGN_GETTER(HashAlgorithmType, engine.GetHashAlgorithmType() & kValueBits)
QELSIGN_GETTER(LogLevel, engine.GetLogLevel())
QELSIGN_SETTER(LogLevel, engine.SetLogLevel(static_cast<uint32_t>(value)))

QELSIGN_EXPORT int32_t QelSign_SetCfgLanguageNumber(int32_t value) {
    ENGINE;
    // The engine can refuse a language, so its result is returned and not a fixed 0.
    return EngineResult(engine.SetCfgLanguageNumber(value));
}

QELSIGN_EXPORT int32_t QelSign_SetHashAlgorithmType(int32_t value) {
    ENGINE;
    // The no-hash value goes through unchanged, while any other gets the kHashCodes bits added.
    // The getter applies the kValueBits mask on the way out, so the two have to be changed
    // together.
    return EngineResult(engine.SetHashAlgorithmType(value == TSigner::kNoHash ? value : value | kHashCodes));
}

// Getters that answer 30, not 8001, before initialisation.
#define QELSIGN_EARLY_GETTER(name, expression)               \
    QELSIGN_EXPORT int32_t QelSign_Get##name(int32_t* value) { \
        LOCKED;                                              \
        if (!g_engine || value == nullptr)                   \
            return Fail(kErrorEmpty);                           \
        TSigner& engine = *g_engine;                         \
        *value = static_cast<int32_t>(expression);           \
        return 0;                                            \
    }

// A null pointer and a missing engine give the same code, and only the first is recorded as the
// last error, since Fail needs an engine for that.
QELSIGN_EARLY_GETTER(CertDaysToExpireNotice, engine.GetCertDaysToExpireNotice())
QELSIGN_EARLY_GETTER(CertDaysToExpireWarning, engine.GetCertDaysToExpireWarning())
QELSIGN_EARLY_GETTER(CodePage, engine.GetCodePage())

QELSIGN_GETTER(LastErrorNum, engine.GetLastErrorNumber())

QELSIGN_EXPORT int32_t QelSign_GetLastErrorStr(char* buffer, int32_t* size) {
    ENGINE;
    // Ask for the size with a null buffer first: that leaves the recorded error alone, while a
    // buffer that is too small records 8002 as the new last error.
    return NarrowOut(FromTextCodePage(engine.GetLastErrorStr()), buffer, size);
}

QELSIGN_EXPORT int32_t QelSign_GetLogString(char16_t* buffer, int32_t* size) {
    ENGINE;
    // Tested here, so a missing size gives kErrorEmpty and not the 87 of WideOut. A small buffer
    // still gives 234, and the size counts char16_t units.
    if (size == nullptr)
        return Fail(kErrorEmpty);
    std::string text;
    engine.GetLogString(text);
    return WideOut(FromTextCodePage(text), buffer, size);
}

QELSIGN_EXPORT int32_t QelSign_LogClear() {
    ENGINE;
    engine.LogClear();
    return 0;
}

// Wide texts of the engine, and their setters.
#define QELSIGN_WIDE_GETTER(name, call)                                    \
    QELSIGN_EXPORT int32_t QelSign_Get##name(char16_t* buffer, int32_t* size) { \
        LOCKED;                                                            \
        if (!g_engine)                                                     \
            return kErrorEmpty;                                               \
        TSigner& engine = *g_engine;                                       \
        std::u16string text;                                               \
        call;                                                              \
        return WideOut(text, buffer, size);                                \
    }
// Null sets an empty text. The call argument must use the name text, which the macro declares, and
// its result is not looked at.
#define QELSIGN_WIDE_SETTER(name, call)                            \
    QELSIGN_EXPORT int32_t QelSign_Set##name(const char16_t* value) { \
        ENGINE;                                                    \
        const std::u16string text = value != nullptr ? std::u16string(value) : std::u16string(); \
        call;                                                      \
        return 0;                                                  \
    }

// A getter's call either fills text by reference, as here, or assigns it, as the URL getters do.
// The URLs pass to and from the engine in the text code page and are converted both ways, while
// the RTF stays UTF-16. Without an engine these getters return kErrorEmpty and the setters 8001.
QELSIGN_WIDE_GETTER(MessagePreviewRTF, engine.GetMessagePreviewRTF(text))
QELSIGN_WIDE_SETTER(MessagePreviewRTF, engine.SetMessagePreviewRTF(text))
QELSIGN_WIDE_GETTER(GetCert4CardURL, text = FromTextCodePage(engine.GetGetCert4CardURL()))
QELSIGN_WIDE_SETTER(GetCert4CardURL, engine.SetGetCert4CardURL(InTextCodePage(text)))
QELSIGN_WIDE_GETTER(CertInfoQCURL, text = FromTextCodePage(engine.GetGetCertInfoQCURL()))
QELSIGN_WIDE_SETTER(CertInfoQCURL, engine.SetGetCertInfoQCURL(InTextCodePage(text)))
QELSIGN_WIDE_GETTER(CertInfoSCURL, text = FromTextCodePage(engine.GetGetCertInfoSCURL()))
QELSIGN_WIDE_SETTER(CertInfoSCURL, engine.SetGetCertInfoSCURL(InTextCodePage(text)))
