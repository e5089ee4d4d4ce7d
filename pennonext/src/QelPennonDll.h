// The binding of the client signing library: libQelPennon.so loaded at run
// time from the extension's home folder (by its path, never by a search),
// its 70 entry points, and the one certificate store the extension keeps
// open. Every method but Load, Unload and IsLoaded answers 0x87820006 while
// the library is not loaded; the others return the entry point's status.
// Text results are copied and the library's buffer released in every case.
#pragma once

#include "PennonEntryPoints.h"

#include <common/Logger.h>
#include <pennon/QelPennon.h>

#include <cstdint>
#include <string>
#include <vector>

namespace QelPennonExt {

// Throws a failed status as a bare int32_t, as the export frame expects.
inline void ThrowOnFailure(int32_t status)
{
    if (status != 0)
        throw status;
}

class QelPennonDll {
public:
    static constexpr int32_t kNotLoaded = static_cast<int32_t>(0x87820006);
    static constexpr int32_t kEntryPointMissing = static_cast<int32_t>(0x87820007);

    static QelPennonDll& Instance();

    QelPennonDll() = default;
    QelPennonDll(const QelPennonDll&) = delete;
    QelPennonDll& operator=(const QelPennonDll&) = delete;
    virtual ~QelPennonDll();

    // homePath + "libQelPennon.so", made absolute; 0, 0x87820006 when the
    // file cannot be loaded, 0x87820007 at the first name it lacks (the file
    // is then let go).
    int32_t Load(const std::string& homePath);
    // Closes the open store and forgets the library and its entry points.
    // The library itself stays mapped (it cannot be unloaded); a later Load
    // binds it again.
    int32_t Unload();
    bool IsLoaded() const { return m_loaded; }

    int32_t Initialize(const std::string& homePath);
    int32_t Finalize();
    int32_t InitializeLogging(const QelCrypt2Lib::LogCallbacks* table);
    int32_t FreeBuffer(void* buffer);
    int32_t GetVersionLibrary(std::wstring& text);
    int32_t GetErrorMessage(int32_t code, int32_t language, std::wstring& text);

    // Stores: the previous one is closed; the PEM texts of the new one are
    // listed (a certificate that cannot be read is left out).
    int32_t OpenWinCertStore(bool card, std::vector<std::string>& pems);
    int32_t OpenPkcs11CertStore(std::vector<std::string>& pems);
    int32_t OpenMemCertStore(const std::string& data, const std::wstring& password, std::vector<std::string>& pems);

    int32_t LoadCertificatePem(const char* pem, CertificateHandle** handle);
    int32_t FreeCertificate(CertificateHandle* handle);
    int32_t VerifyCertificateTimeValidity(CertificateHandle* handle);
    int32_t GetCertificateSerialNumDec(CertificateHandle* handle, std::string& text);
    int32_t GetCertificateSerialNumHex(CertificateHandle* handle, std::string& text);
    int32_t GetCertificateSubjectName(CertificateHandle* handle, int32_t type, std::wstring& text);
    int32_t GetCertificateSubjectAltNames(CertificateHandle* handle, int32_t type, std::vector<std::wstring>& names);
    int32_t GetCertificateSubjectStrX500(CertificateHandle* handle, std::wstring& text);
    int32_t GetCertificateIssuerStrX500(CertificateHandle* handle, std::wstring& text);
    int32_t GetCertificateKeyUsage(CertificateHandle* handle, int32_t& usage);
    int32_t GetCertificateNotBefore(CertificateHandle* handle, const char* format, std::wstring& text);
    int32_t GetCertificateNotAfter(CertificateHandle* handle, const char* format, std::wstring& text);
    // Whole days to expiry, truncated toward zero.
    int32_t GetCertificateTimeToExpiration(CertificateHandle* handle, std::string& text);
    int32_t IsQualifiedCertificate(CertificateHandle* handle, int32_t& flag);
    int32_t IsQualifiedCertificateOnQscd(CertificateHandle* handle, int32_t& flag);
    int32_t IsQelDuoraCertificate(CertificateHandle* handle, int32_t& flag);
    int32_t CompareCertificate(CertificateHandle* a, CertificateHandle* b, int32_t& flag);
    int32_t CompareCertificateSubject(CertificateHandle* a, CertificateHandle* b, int32_t& flag);
    int32_t CompareCertificateIssuer(CertificateHandle* a, CertificateHandle* b, int32_t& flag);
    // a's notAfter minus b's, in seconds.
    int32_t CompareCertificateNotAfter(CertificateHandle* a, CertificateHandle* b, double& difference);

    // The time stamps of every signer; the caller frees them.
    int32_t GetCadesTimeStamps(const std::string& data, std::vector<TimeStampHandle*>& stamps);
    int32_t GetPadesTimeStamps(const std::string& data, std::vector<TimeStampHandle*>& stamps);
    int32_t FreeTimeStamp(TimeStampHandle* handle);
    int32_t GetTimeStampSerialNumHex(TimeStampHandle* handle, std::string& text);
    int32_t GetTimeStampNonceHex(TimeStampHandle* handle, std::string& text);
    int32_t GetTimeStampPolicyOid(TimeStampHandle* handle, std::string& text);
    int32_t GetTimeStampGeneralizedTime(TimeStampHandle* handle, std::string& text);

    // Signing and private-key methods work with the open store.
    int32_t SignCms(const std::string& cert, const std::string& data, std::string& text);
    int32_t SignCmsDetached(const std::string& cert, const std::string& data, std::string& text);
    int32_t CoSignCms(const std::string& cert, const std::string& signature, std::string& text);
    int32_t CoSignCmsDetached(const std::string& cert, const std::string& signature, const std::string& content,
                              std::string& text);
    int32_t SignCades(const std::string& cert, const std::string& data, int32_t profile, std::string& text);
    int32_t SignCadesDetached(const std::string& cert, const std::string& data, int32_t profile, std::string& text);
    int32_t CoSignCades(const std::string& cert, const std::string& signature, int32_t profile, std::string& text);
    int32_t CoSignCadesDetached(const std::string& cert, const std::string& signature, const std::string& content,
                                int32_t profile, std::string& text);
    int32_t SignPades(const std::string& cert, const std::string& data, const PadesSignParams* options,
                      std::string& text);
    int32_t SetPadesFont(const std::string& path);
    int32_t ComputeHash(const std::string& data, int32_t algorithm, std::string& text);
    int32_t Base64Decode(const std::string& text, std::vector<uint8_t>& bytes);
    int32_t Base64Encode(const std::vector<uint8_t>& bytes, std::string& text);
    int32_t CreateCipher(int32_t cipher, int32_t mode, CipherHandle** handle);
    int32_t FreeCipher(CipherHandle* handle);
    int32_t GenerateSecretKey(CipherHandle* handle, std::string& text);
    int32_t EncryptInit(CipherHandle* handle, const std::string& key, const std::string& iv, int32_t noPadding);
    int32_t EncryptUpdate(CipherHandle* handle, const std::string& data, std::string& text);
    int32_t EncryptFinal(CipherHandle* handle, std::string& text);
    int32_t CertificatePrivateDecrypt(const std::string& cert, const std::string& data, std::string& text);
    int32_t CertificatePublicEncrypt(const std::string& cert, const std::string& data, std::string& text);

private:
    struct EntryPoints {
#define QEL_PENNON_ENTRY_POINTER(name) decltype(&::name) name = nullptr;
        QEL_PENNON_ENTRY_POINTS(QEL_PENNON_ENTRY_POINTER)
#undef QEL_PENNON_ENTRY_POINTER
    };

    void CloseStore();
    // The buffer is taken by reference: it is read after the call that
    // fills it, whatever the order the arguments are evaluated in.
    int32_t ListStore(std::vector<std::string>& pems);
    int32_t Narrow(int32_t status, char* const& buffer, std::string& text);
    int32_t Wide(int32_t status, char16_t* const& buffer, std::wstring& text);
    int32_t NotAfterOrBefore(bool after, CertificateHandle* handle, const char* format, std::wstring& text);

    void* m_module = nullptr;
    bool m_loaded = false;
    CertStoreHandle* m_store = nullptr;
    EntryPoints m_api;
};

} // namespace QelPennonExt
