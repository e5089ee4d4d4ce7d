// The exports of cipher sessions and secret keys: AES sessions whose keys
// are generated or imported, encryption in parts, and keys wrapped for
// certificates. Keys, IVs and data never reach the log.
#include "CipherAlgorithm.h"
#include "CipherSessionStore.h"
#include "ExportFrame.h"
#include "ExtBase64.h"
#include "OutBuffer.h"
#include "QelPennonDll.h"

#include <pennonext/QelPennonExt.h>

#include <platform/SecureWipe.h>

#include <vector>

namespace QelPennonExt {
namespace {

constexpr int32_t kSessionNotFound = static_cast<int32_t>(0x8782001a);
constexpr int32_t kUnsupportedAlgorithm = static_cast<int32_t>(0x8782001b);

void LogSessionEntry(const wchar_t* name, const char* sessionId)
{
    const NamedLogger& logger = ExtensionLogger();
    if (logger.IsDebugEnabled())
        logger.DebugF(L"%ls: sessionId=%ls", name, ArgumentText(sessionId).c_str());
}

CipherSession& FoundSession(const char* sessionId)
{
    CipherSession* session = CipherSessionStore::Instance().Find(sessionId);
    if (session == nullptr)
        throw kSessionNotFound;
    return *session;
}

// The session's cipher for a key of `bits`; the one it held before is
// freed once the new one is there.
void NewCipher(CipherSession& session, long long bits)
{
    QelPennonDll& dll = QelPennonDll::Instance();
    CipherHandle* cipher = nullptr;
    ThrowOnFailure(dll.CreateCipher(CipherNumber(session.cipherName, bits), session.mode, &cipher));
    if (session.cipher != nullptr)
        dll.FreeCipher(session.cipher);
    session.cipher = cipher;
    session.state = 0;
}

void ReplaceSecret(std::string& field, std::string& value)
{
    qelwin::SecureWipe(field);
    field.swap(value);
    qelwin::SecureWipe(value);
}

// A text result: copied out, or the copy text logged when the call or the
// copy failed.
int32_t CopyResult(int32_t status, const std::string& text, char** out, const wchar_t* copyError)
{
    if (status == 0)
        status = CopyOut(text, out);
    if (status != 0)
        ExtensionLogger().Error(copyError);
    return status;
}

} // namespace
} // namespace QelPennonExt

using namespace QelPennonExt;

extern "C" {

OVKX_API int32_t OvkxEncryptCreateSession(const char* algorithm, char** sessionId)
{
    const wchar_t* name = L"OvkxEncryptCreateSession";
    const NamedLogger& logger = ExtensionLogger();
    if (logger.IsDebugEnabled())
        logger.DebugF(L"%ls: algorithm=%ls", name, ArgumentText(algorithm).c_str());
    if (algorithm == nullptr || *algorithm == '\0' || sessionId == nullptr)
        return RefuseArgument(name, L"sessionId or algorithm is null or empty");
    return RunExport(name, [&]() -> int32_t {
        CipherAlgorithm parsed;
        if (!ParseCipherAlgorithm(algorithm, parsed)) {
            logger.Error(L"unsupported cipher algorithm or mode");
            return kUnsupportedAlgorithm;
        }
        CipherSession session;
        session.id = NewSessionId();
        session.mode = parsed.mode;
        session.noPadding = parsed.noPadding;
        if (!CipherSessionStore::Instance().Add(session))
            return kUnexpected;
        const int32_t status = CopyOut(session.id, sessionId);
        if (status != 0)
            logger.Error(L"copy sessionId string error");
        else if (logger.IsInfoEnabled())
            logger.InfoF(L"%ls: response %ls", name, ArgumentText(session.id.c_str()).c_str());
        return status;
    });
}

OVKX_API int32_t OvkxEncryptCloseSession(const char* sessionId)
{
    const wchar_t* name = L"OvkxEncryptCloseSession";
    LogSessionEntry(name, sessionId);
    if (sessionId == nullptr)
        return RefuseArgument(name, L"sessionId is null");
    return RunExport(name, [&]() {
        CipherSession& session = FoundSession(sessionId);
        if (session.cipher != nullptr) {
            QelPennonDll::Instance().FreeCipher(session.cipher);
            session.cipher = nullptr;
        }
        CipherSessionStore::Instance().Close(session);
        return 0;
    });
}

OVKX_API int32_t OvkxEncryptSetIV(const char* sessionId, const char* iv)
{
    const wchar_t* name = L"OvkxEncryptSetIV";
    LogSessionEntry(name, sessionId);
    if (sessionId == nullptr)
        return RefuseArgument(name, L"sessionId is null");
    return RunExport(name, [&]() {
        CipherSession& session = FoundSession(sessionId);
        std::string value = iv != nullptr ? iv : "";
        ReplaceSecret(session.iv, value);
        return 0;
    });
}

OVKX_API int32_t OvkxEncryptGenerateSecretKey(const char* sessionId, int32_t keyLength)
{
    const wchar_t* name = L"OvkxEncryptGenerateSecretKey";
    const NamedLogger& logger = ExtensionLogger();
    if (logger.IsDebugEnabled())
        logger.DebugF(L"%ls: sessionId=%ls keyLength=%d", name, ArgumentText(sessionId).c_str(), keyLength);
    if (sessionId == nullptr)
        return RefuseArgument(name, L"sessionId is null");
    return RunExport(name, [&]() {
        CipherSession& session = FoundSession(sessionId);
        NewCipher(session, keyLength);
        std::string key;
        const int32_t status = QelPennonDll::Instance().GenerateSecretKey(session.cipher, key);
        if (status == 0)
            ReplaceSecret(session.secretKey, key);
        qelwin::SecureWipe(key);
        return status;
    });
}

OVKX_API int32_t OvkxEncryptImportSecretKey(const char* sessionId, const char* key)
{
    const wchar_t* name = L"OvkxEncryptImportSecretKey";
    LogSessionEntry(name, sessionId);
    if (sessionId == nullptr || key == nullptr)
        return RefuseArgument(name, L"sessionId or key is null");
    return RunExport(name, [&]() {
        CipherSession& session = FoundSession(sessionId);
        std::vector<uint8_t> bytes;
        const size_t length = Base64Decode(key, bytes);
        qelwin::SecureWipe(bytes.data(), bytes.size());
        NewCipher(session, static_cast<long long>(length) * 8);
        std::string value = key;
        ReplaceSecret(session.secretKey, value);
        return 0;
    });
}

OVKX_API int32_t OvkxEncryptExportSecretKey(const char* sessionId, const char* exportCertificate,
                                            char** encryptedKey)
{
    const wchar_t* name = L"OvkxEncryptExportSecretKey";
    LogSessionEntry(name, sessionId);
    if (sessionId == nullptr || exportCertificate == nullptr || encryptedKey == nullptr)
        return RefuseArgument(name, L"sessionId, exportCertificate or encryptedKey is null");
    return RunExport(name, [&]() {
        CipherSession& session = FoundSession(sessionId);
        std::string wrapped;
        const int32_t status =
            QelPennonDll::Instance().CertificatePublicEncrypt(exportCertificate, session.secretKey, wrapped);
        return CopyResult(status, wrapped, encryptedKey, L"copy encryptedKey string error");
    });
}

OVKX_API int32_t OvkxEncryptUpdate(const char* sessionId, const char* plainContent, char** cipherContent)
{
    const wchar_t* name = L"OvkxEncryptUpdate";
    LogSessionEntry(name, sessionId);
    if (sessionId == nullptr || plainContent == nullptr || cipherContent == nullptr)
        return RefuseArgument(name, L"sessionId, plainContent or cipherContent is null");
    // Its failures end with the copy text alone.
    try {
        CipherSession* session = CipherSessionStore::Instance().Find(sessionId);
        if (session == nullptr)
            return kSessionNotFound;
        QelPennonDll& dll = QelPennonDll::Instance();
        if (session->state == 0) {
            const int32_t status = dll.EncryptInit(session->cipher, session->secretKey, session->iv,
                                                   session->noPadding);
            if (status != 0)
                return status;
            session->state = 1;
        }
        std::string text;
        const int32_t status = dll.EncryptUpdate(session->cipher, plainContent, text);
        return CopyResult(status, text, cipherContent, L"copy cipherContent string error");
    } catch (const OvkxException& error) {
        LogOvkxException(error);
        return error.GetErrorCode();
    } catch (...) {
        return kUnexpected;
    }
}

OVKX_API int32_t OvkxEncryptFinal(const char* sessionId, char** cipherContent)
{
    const wchar_t* name = L"OvkxEncryptFinal";
    LogSessionEntry(name, sessionId);
    if (sessionId == nullptr || cipherContent == nullptr)
        return RefuseArgument(name, L"sessionId or cipherContent is null");
    return RunExport(name, [&]() {
        CipherSession& session = FoundSession(sessionId);
        std::string text;
        const int32_t status = QelPennonDll::Instance().EncryptFinal(session.cipher, text);
        session.state = 0;
        return CopyResult(status, text, cipherContent, L"copy string error");
    });
}

OVKX_API int32_t OvkxDecryptSecretKey(const char* encryptedKey, const char* certificate,
                                      const char* exportCertificate, char** decryptedKey)
{
    const wchar_t* name = L"OvkxDecryptSecretKey";
    ExtensionLogger().Debug(name);
    if (encryptedKey == nullptr || certificate == nullptr || decryptedKey == nullptr)
        return RefuseArgument(name, L"encryptedKey, certificate or decryptedKey is null");
    return RunExport(name, [&]() {
        QelPennonDll& dll = QelPennonDll::Instance();
        qelwin::WipedText key;
        int32_t status = dll.CertificatePrivateDecrypt(certificate, encryptedKey, key.text);
        if (status == 0 && exportCertificate != nullptr && *exportCertificate != '\0') {
            std::string wrapped;
            status = dll.CertificatePublicEncrypt(exportCertificate, key.text, wrapped);
            ReplaceSecret(key.text, wrapped);
        }
        return CopyResult(status, key.text, decryptedKey, L"copy decryptedKey string error");
    });
}

} // extern "C"
