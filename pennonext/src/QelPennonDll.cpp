/*
 * Binds the client signing library at run time and wraps its C functions in methods that take and
 * return C++ strings and vectors. Load opens the file and fills the function table m_api; until it
 * succeeds, calls such as SignCms return kNotLoaded. Initialize comes next, then one of the
 * store-opening methods sets m_store, the single certificate store that signing and private
 * decryption use. Methods report an int32_t status, 0 for success, and texts the library allocates
 * pass through Narrow or Wide, which copy and free them. Finalize stops the library and Unload
 * lets the file go.
 */
#include "QelPennonDll.h"

#include "ExtFiles.h"
#include "ExtText.h"
#include "OvkxException.h"

#include <platform/DynamicLibraryLoader.h>

#include <climits>
#include <cmath>
#include <new>

namespace QelPennonExt {
namespace {

constexpr const char* kLibraryFile = "libQelPennon.so";

} // namespace

// Belongs at the start of a method that calls through m_api, because the table's pointers are not
// set before a successful Load. It returns from the enclosing method, so that method has to return
// int32_t.
#define QEL_REQUIRE_LOADED() \
    if (!m_loaded)           \
        return kNotLoaded;

QelPennonDll& QelPennonDll::Instance()
{
    // Allocated and not deleted, so the destructor does not run for this object at process exit
    // and the library stays mapped for other static objects that still hold its handles.
    static QelPennonDll* instance = new QelPennonDll();
    return *instance;
}

QelPennonDll::~QelPennonDll()
{
    // The store is closed before the file is released, because the close function lives in that
    // file.
    CloseStore();
    if (m_module != nullptr)
        qelwin::FreeLibraryFile(m_module);
}

int32_t QelPennonDll::Load(const std::string& homePath)
{
    // A second call does nothing, even with another homePath; Unload has to come first to bind a
    // different file.
    if (m_loaded)
        return 0;
    m_store = nullptr;
    m_api = EntryPoints();
    // No apartment to enter and no change of the current folder: the
    // library is found by its absolute path, its dependencies by the
    // loader's own rules.
    if (m_module == nullptr) {
        std::string path;
        try {
            path = FullPath(homePath) + kLibraryFile;
        } catch (const OvkxException&) {
            return kNotLoaded;
        }
        // An empty homePath is refused whatever FullPath made of it. A path without a slash would
        // leave the choice of folder to the loader's search.
        if (homePath.empty() || path.find('/') == std::string::npos)
            return kNotLoaded;
        m_module = qelwin::LoadLibraryFile(path);
        if (m_module == nullptr)
            return kNotLoaded;
    }
    // A file that lacks a name is let go again, so that a later Load from
    // another folder does not find it still bound.
#define QEL_PENNON_RESOLVE(name)                                                                  \
    m_api.name = reinterpret_cast<decltype(m_api.name)>(qelwin::LibrarySymbol(m_module, #name)); \
    if (m_api.name == nullptr) {                                                                  \
        Unload();                                                                                 \
        return kEntryPointMissing;                                                                \
    }
    // Expands to one lookup for each listed name: for OvkFreeBuffer it asks for the symbol
    // "OvkFreeBuffer" and casts the address to the type of m_api.OvkFreeBuffer. m_loaded becomes
    // true after the last one, so the wrappers do not run on a half-filled table.
    QEL_PENNON_ENTRY_POINTS(QEL_PENNON_RESOLVE)
#undef QEL_PENNON_RESOLVE
    m_loaded = true;
    return 0;
}

// Undoes Load and returns 0, also when nothing is loaded. It does not stop the library, so
// Finalize belongs before it. Certificate, cipher and time stamp handles must be freed earlier
// too, because their free methods return kNotLoaded afterwards and release nothing.
int32_t QelPennonDll::Unload()
{
    if (m_module == nullptr)
        return 0;
    // Needs the module and m_api still in place, so it runs before both are cleared.
    CloseStore();
    qelwin::FreeLibraryFile(m_module);
    m_module = nullptr;
    m_loaded = false;
    m_store = nullptr;
    m_api = EntryPoints();
    return 0;
}

// Does nothing without a store, and clears the handle so that a second call cannot close it twice.
// The pointer check covers a table that Load has not filled.
void QelPennonDll::CloseStore()
{
    if (m_store != nullptr && m_api.OvkCloseCertStore != nullptr)
        m_api.OvkCloseCertStore(m_store);
    m_store = nullptr;
}

// Takes over a text the library allocated: copies it on success, frees it on failure too, and
// passes the status on. The buffer comes by reference because callers write the library call and
// its out pointer as arguments of the same call; a by-value copy could be taken before the library
// has filled the pointer. On failure, or with a null buffer, text keeps its old value.
int32_t QelPennonDll::Narrow(int32_t status, char* const& buffer, std::string& text)
{
    if (status == 0 && buffer != nullptr)
        text = buffer;
    if (buffer != nullptr)
        m_api.OvkFreeBuffer(buffer);
    return status;
}

// The UTF-16 twin of Narrow, with the same rules for ownership and failure; the conversion must
// run before the buffer is freed.
int32_t QelPennonDll::Wide(int32_t status, char16_t* const& buffer, std::wstring& text)
{
    if (status == 0 && buffer != nullptr)
        text = FromUtf16(buffer);
    if (buffer != nullptr)
        m_api.OvkFreeBuffer(buffer);
    return status;
}

int32_t QelPennonDll::Initialize(const std::string& homePath)
{
    QEL_REQUIRE_LOADED();
    const int32_t status = m_api.OvkInitializeLibrary(ToUtf16(ToWide(homePath, "UTF-8")).c_str());
    if (status != 0)
        return status;
    // The path is a plain concatenation, so homePath must end in a slash: "/opt/q/" gives
    // "/opt/q/FreeSans.ttf". A font error is returned although the library itself is already
    // initialised by then.
    return SetPadesFont(homePath + "FreeSans.ttf");
}

int32_t QelPennonDll::Finalize()
{
    QEL_REQUIRE_LOADED();
    // The open store goes first: a stopped library no longer closes it.
    CloseStore();
    // PKCS11 is stopped before the library; if that fails, OvkFinalizeLibrary is not called and
    // the error is returned. m_loaded stays true, since the file remains bound until Unload.
    const int32_t status = m_api.OvkFinalizePkcs11();
    return status != 0 ? status : m_api.OvkFinalizeLibrary();
}

int32_t QelPennonDll::InitializeLogging(const QelCrypt2Lib::LogCallbacks* table)
{
    QEL_REQUIRE_LOADED();
    // PKCS11 is stopped before the log table is set, and an error there ends the call with the
    // table not set. OpenPkcs11CertStore starts PKCS11 again.
    const int32_t status = m_api.OvkFinalizePkcs11();
    if (status != 0)
        return status;
    // The two tables have the same twelve entries in the same order.
    static_assert(sizeof(QelCrypt2Lib::LogCallbacks) == sizeof(OvkLogCallbacks), "log tables differ");
    // The cast depends on both structs having the same layout. The size check catches an added or
    // removed entry but not two swapped ones, so the structs have to change together.
    return m_api.OvkInitializeLogging(reinterpret_cast<const OvkLogCallbacks*>(table));
}

int32_t QelPennonDll::FreeBuffer(void* buffer)
{
    QEL_REQUIRE_LOADED();
    if (buffer != nullptr)
        m_api.OvkFreeBuffer(buffer);
    return 0;
}

int32_t QelPennonDll::GetVersionLibrary(std::wstring& text)
{
    QEL_REQUIRE_LOADED();
    char16_t* out = nullptr;
    return Wide(m_api.OvkGetVersionLibrary(&out), out, text);
}

int32_t QelPennonDll::GetErrorMessage(int32_t code, int32_t language, std::wstring& text)
{
    QEL_REQUIRE_LOADED();
    char16_t* out = nullptr;
    return Wide(m_api.OvkGetErrorMessage(code, language, &out), out, text);
}

// Appends the PEM of each certificate in m_store to pems. An entry that cannot be read or is empty
// is skipped and the result is still 0, so positions need not match store indexes: starting from
// an empty vector, if entry 1 of 3 fails, pems[1] holds entry 2.
int32_t QelPennonDll::ListStore(std::vector<std::string>& pems)
{
    int32_t count = 0;
    const int32_t status = m_api.OvkGetCountCertificates(m_store, &count);
    if (status != 0)
        return status;
    for (int32_t i = 0; i < count; ++i) {
        char* pem = nullptr;
        std::string text;
        if (Narrow(m_api.OvkGetCertificatePem(m_store, i, &pem), pem, text) == 0 && !text.empty())
            pems.push_back(text);
    }
    return 0;
}

int32_t QelPennonDll::OpenWinCertStore(bool card, std::vector<std::string>& pems)
{
    QEL_REQUIRE_LOADED();
    // The open functions write over m_store, so the previous handle must be closed first or it
    // would be lost.
    CloseStore();
    // The old store is already closed here, so a failed open does not bring it back. When the open
    // works but counting the certificates fails, the new store stays open in m_store.
    const int32_t status = card ? m_api.OvkOpenWinCardCertStore(&m_store) : m_api.OvkOpenWinCertStore(u"MY", 0, &m_store);
    return status != 0 ? status : ListStore(pems);
}

int32_t QelPennonDll::OpenPkcs11CertStore(std::vector<std::string>& pems)
{
    QEL_REQUIRE_LOADED();
    CloseStore();
    // PKCS11 has to be running before its store is opened. A failure here skips the open and
    // leaves m_store null.
    int32_t status = m_api.OvkInitializePkcs11();
    if (status == 0)
        status = m_api.OvkOpenPkcs11CertStore(&m_store);
    return status != 0 ? status : ListStore(pems);
}

int32_t QelPennonDll::OpenMemCertStore(const std::string& data, const std::wstring& password,
                                       std::vector<std::string>& pems)
{
    QEL_REQUIRE_LOADED();
    CloseStore();
    // Kept in a named variable because the library receives a pointer into it. An empty password
    // is passed as null, so no password and an empty one look the same to the library.
    const std::u16string wide = ToUtf16(password);
    const int32_t status = m_api.OvkOpenMemCertStore(data.c_str(), password.empty() ? nullptr : wide.c_str(), &m_store);
    return status != 0 ? status : ListStore(pems);
}

// On success the caller owns the handle and gives it back through FreeCertificate.
int32_t QelPennonDll::LoadCertificatePem(const char* pem, CertificateHandle** handle)
{
    QEL_REQUIRE_LOADED();
    return m_api.OvkLoadCertificatePem(pem, handle);
}

int32_t QelPennonDll::FreeCertificate(CertificateHandle* handle)
{
    QEL_REQUIRE_LOADED();
    if (handle != nullptr)
        m_api.OvkFreeCertificate(handle);
    return 0;
}

int32_t QelPennonDll::VerifyCertificateTimeValidity(CertificateHandle* handle)
{
    QEL_REQUIRE_LOADED();
    // The status itself is the answer: PropertyStore takes 0 as valid now and any other value as
    // not valid.
    return m_api.OvkVerifyCertificateTimeValidity(handle);
}

int32_t QelPennonDll::GetCertificateSerialNumDec(CertificateHandle* handle, std::string& text)
{
    QEL_REQUIRE_LOADED();
    char* out = nullptr;
    return Narrow(m_api.OvkGetCertificateSerialNumDec(handle, &out), out, text);
}

int32_t QelPennonDll::GetCertificateSerialNumHex(CertificateHandle* handle, std::string& text)
{
    QEL_REQUIRE_LOADED();
    char* out = nullptr;
    return Narrow(m_api.OvkGetCertificateSerialNumHex(handle, &out), out, text);
}

int32_t QelPennonDll::GetCertificateSubjectName(CertificateHandle* handle, int32_t type, std::wstring& text)
{
    QEL_REQUIRE_LOADED();
    char16_t* out = nullptr;
    return Wide(m_api.OvkGetCertificateSubjectName(handle, type, &out), out, text);
}

// Asks for the number of names of the given type, then fetches them one by one. The first failing
// name ends the loop and its status is returned; names read before it stay in the vector.
int32_t QelPennonDll::GetCertificateSubjectAltNames(CertificateHandle* handle, int32_t type,
                                                    std::vector<std::wstring>& names)
{
    QEL_REQUIRE_LOADED();
    int32_t count = 0;
    int32_t status = m_api.OvkGetCertificateSubjectAltNameCount(handle, type, &count);
    for (int32_t i = 0; status == 0 && i < count; ++i) {
        char16_t* out = nullptr;
        std::wstring name;
        status = Wide(m_api.OvkGetCertificateSubjectAltName(handle, type, i, &out), out, name);
        // Tests the pointer, not the text: a null result adds nothing, while an empty name is
        // kept.
        if (status == 0 && out != nullptr)
            names.push_back(name);
    }
    return status;
}

int32_t QelPennonDll::GetCertificateSubjectStrX500(CertificateHandle* handle, std::wstring& text)
{
    QEL_REQUIRE_LOADED();
    char16_t* out = nullptr;
    return Wide(m_api.OvkGetCertificateSubjectStrX500(handle, &out), out, text);
}

int32_t QelPennonDll::GetCertificateIssuerStrX500(CertificateHandle* handle, std::wstring& text)
{
    QEL_REQUIRE_LOADED();
    char16_t* out = nullptr;
    return Wide(m_api.OvkGetCertificateIssuerStrX500(handle, &out), out, text);
}

int32_t QelPennonDll::GetCertificateKeyUsage(CertificateHandle* handle, int32_t& usage)
{
    QEL_REQUIRE_LOADED();
    return m_api.OvkGetCertificateKeyUsage(handle, &usage);
}

// Does the work for GetCertificateNotBefore and GetCertificateNotAfter. The library gives seconds,
// which are formatted as UTC: with "%Y%m%d", 0 seconds becomes "19700101". On failure text stays
// as it was.
int32_t QelPennonDll::NotAfterOrBefore(bool after, CertificateHandle* handle, const char* format, std::wstring& text)
{
    QEL_REQUIRE_LOADED();
    int64_t seconds = 0;
    const int32_t status =
        after ? m_api.OvkGetCertificateNotAfter(handle, &seconds) : m_api.OvkGetCertificateNotBefore(handle, &seconds);
    if (status == 0)
        text = FormatUtcTime(format, seconds);
    return status;
}

int32_t QelPennonDll::GetCertificateNotBefore(CertificateHandle* handle, const char* format, std::wstring& text)
{
    return NotAfterOrBefore(false, handle, format, text);
}

int32_t QelPennonDll::GetCertificateNotAfter(CertificateHandle* handle, const char* format, std::wstring& text)
{
    return NotAfterOrBefore(true, handle, format, text);
}

int32_t QelPennonDll::GetCertificateTimeToExpiration(CertificateHandle* handle, std::string& text)
{
    QEL_REQUIRE_LOADED();
    double seconds = 0;
    const int32_t status = m_api.OvkGetCertificateTimeToExpiration(handle, &seconds);
    // Whole days, cut towards zero: 129600 seconds are 1.5 days and give "1", and -43200 seconds,
    // half a day past the end, give "0". A result of "0" therefore does not tell whether the
    // certificate has expired.
    if (status == 0)
        text = std::to_string(static_cast<long long>(std::trunc(seconds / 86400.0)));
    return status;
}

// The answer goes into flag, while the status tells whether the question could be answered, so
// flag has a meaning just when 0 comes back.
int32_t QelPennonDll::IsQualifiedCertificate(CertificateHandle* handle, int32_t& flag)
{
    QEL_REQUIRE_LOADED();
    return m_api.OvkIsQualifiedCertificate(handle, &flag);
}

int32_t QelPennonDll::IsQualifiedCertificateOnQscd(CertificateHandle* handle, int32_t& flag)
{
    QEL_REQUIRE_LOADED();
    return m_api.OvkIsQualifiedCertificateOnQscd(handle, &flag);
}

int32_t QelPennonDll::IsQelDuoraCertificate(CertificateHandle* handle, int32_t& flag)
{
    QEL_REQUIRE_LOADED();
    return m_api.OvkIsQelDuoraCertificate(handle, &flag);
}

int32_t QelPennonDll::CompareCertificate(CertificateHandle* a, CertificateHandle* b, int32_t& flag)
{
    QEL_REQUIRE_LOADED();
    return m_api.OvkCompareCertificate(a, b, &flag);
}

int32_t QelPennonDll::CompareCertificateSubject(CertificateHandle* a, CertificateHandle* b, int32_t& flag)
{
    QEL_REQUIRE_LOADED();
    return m_api.OvkCompareCertificateSubject(a, b, &flag);
}

int32_t QelPennonDll::CompareCertificateIssuer(CertificateHandle* a, CertificateHandle* b, int32_t& flag)
{
    QEL_REQUIRE_LOADED();
    return m_api.OvkCompareCertificateIssuer(a, b, &flag);
}

// Positive when a expires after b: 1000 and 400 seconds give 600. The subtraction is done in
// double, so extreme int64_t values cannot overflow. If either date cannot be read, difference is
// left alone.
int32_t QelPennonDll::CompareCertificateNotAfter(CertificateHandle* a, CertificateHandle* b, double& difference)
{
    QEL_REQUIRE_LOADED();
    int64_t first = 0;
    int64_t second = 0;
    int32_t status = m_api.OvkGetCertificateNotAfter(a, &first);
    if (status == 0)
        status = m_api.OvkGetCertificateNotAfter(b, &second);
    if (status == 0)
        difference = static_cast<double>(first) - static_cast<double>(second);
    return status;
}

// Collects the time stamps signature by signature. Two signatures with 1 and 2 stamps give three
// handles, in the order (0,0), (1,0), (1,1). The caller frees each with FreeTimeStamp, also after
// an error, because stamps found before it stay in the vector.
int32_t QelPennonDll::GetCadesTimeStamps(const std::string& data, std::vector<TimeStampHandle*>& stamps)
{
    QEL_REQUIRE_LOADED();
    CadesHandle* signed_ = nullptr;
    int32_t status = m_api.OvkOpenCades(data.c_str(), &signed_);
    if (status != 0)
        return status;
    int32_t signers = 0;
    status = m_api.OvkGetCadesCountSignatures(signed_, &signers);
    for (int32_t i = 0; status == 0 && i < signers; ++i) {
        int32_t count = 0;
        status = m_api.OvkGetCadesSignatureCountTimeStamps(signed_, i, &count);
        for (int32_t j = 0; status == 0 && j < count; ++j) {
            TimeStampHandle* stamp = nullptr;
            status = m_api.OvkGetCadesSignatureTimeStamp(signed_, i, j, &stamp);
            if (status == 0 && stamp != nullptr)
                stamps.push_back(stamp);
        }
    }
    // Reached after errors in the loops as well, since these end through their conditions; a
    // return from inside them would leak signed_.
    m_api.OvkCloseCades(signed_);
    return status;
}

// Works like GetCadesTimeStamps with one loop less, as a signature yields at most one stamp here.
// A null stamp with status 0 is skipped, so the vector can be shorter than the number of
// signatures.
int32_t QelPennonDll::GetPadesTimeStamps(const std::string& data, std::vector<TimeStampHandle*>& stamps)
{
    QEL_REQUIRE_LOADED();
    // The document is read only: nothing of it is written anywhere.
    PadesHandle* signed_ = nullptr;
    int32_t status = m_api.OvkOpenPades(data.c_str(), &signed_);
    if (status != 0)
        return status;
    int32_t count = 0;
    status = m_api.OvkGetPadesCountSignatures(signed_, &count);
    for (int32_t i = 0; status == 0 && i < count; ++i) {
        TimeStampHandle* stamp = nullptr;
        status = m_api.OvkGetPadesSignatureTimeStamp(signed_, i, &stamp);
        if (status == 0 && stamp != nullptr)
            stamps.push_back(stamp);
    }
    m_api.OvkClosePades(signed_);
    return status;
}

int32_t QelPennonDll::FreeTimeStamp(TimeStampHandle* handle)
{
    QEL_REQUIRE_LOADED();
    if (handle != nullptr)
        m_api.OvkFreeTimeStamp(handle);
    return 0;
}

// Writes the text getters of a time stamp, which differ in their names alone. The method name is
// pasted behind Ovk, so GetTimeStampNonceHex calls m_api.OvkGetTimeStampNonceHex; a method can be
// added here if the two names match in that way.
#define QEL_STAMP_TEXT(method)                                                 \
    int32_t QelPennonDll::method(TimeStampHandle* handle, std::string& text)   \
    {                                                                          \
        QEL_REQUIRE_LOADED();                                                  \
        char* out = nullptr;                                                   \
        return Narrow(m_api.Ovk##method(handle, &out), out, text);             \
    }
QEL_STAMP_TEXT(GetTimeStampSerialNumHex)
QEL_STAMP_TEXT(GetTimeStampNonceHex)
QEL_STAMP_TEXT(GetTimeStampPolicyOid)
QEL_STAMP_TEXT(GetTimeStampGeneralizedTime)
#undef QEL_STAMP_TEXT

int32_t QelPennonDll::SignCms(const std::string& cert, const std::string& data, std::string& text)
{
    QEL_REQUIRE_LOADED();
    char* out = nullptr;
    // Uses the store opened last, so one has to be opened before signing. Here and in the signing
    // methods below, inputs go over as C strings without a length, so the library sees data up to
    // its first NUL byte and raw binary content would be cut there.
    return Narrow(m_api.OvkSignCms(m_store, cert.c_str(), data.c_str(), &out), out, text);
}

int32_t QelPennonDll::SignCmsDetached(const std::string& cert, const std::string& data, std::string& text)
{
    QEL_REQUIRE_LOADED();
    char* out = nullptr;
    return Narrow(m_api.OvkSignCmsDetached(m_store, cert.c_str(), data.c_str(), &out), out, text);
}

int32_t QelPennonDll::CoSignCms(const std::string& cert, const std::string& signature, std::string& text)
{
    QEL_REQUIRE_LOADED();
    char* out = nullptr;
    return Narrow(m_api.OvkCoSignCms(m_store, cert.c_str(), signature.c_str(), &out), out, text);
}

int32_t QelPennonDll::CoSignCmsDetached(const std::string& cert, const std::string& signature,
                                        const std::string& content, std::string& text)
{
    QEL_REQUIRE_LOADED();
    char* out = nullptr;
    // Passes the content as well, unlike CoSignCms, because a detached signature does not contain
    // what it signs.
    return Narrow(m_api.OvkCoSignCmsDetached(m_store, cert.c_str(), signature.c_str(), content.c_str(), &out), out,
                  text);
}

int32_t QelPennonDll::SignCades(const std::string& cert, const std::string& data, int32_t profile, std::string& text)
{
    QEL_REQUIRE_LOADED();
    char* out = nullptr;
    // The library wants the profile first, while the wrapper takes it after the data; the other
    // CAdES signing methods reorder it the same way.
    return Narrow(m_api.OvkSignCades(profile, m_store, cert.c_str(), data.c_str(), &out), out, text);
}

int32_t QelPennonDll::SignCadesDetached(const std::string& cert, const std::string& data, int32_t profile,
                                        std::string& text)
{
    QEL_REQUIRE_LOADED();
    char* out = nullptr;
    return Narrow(m_api.OvkSignCadesDetached(profile, m_store, cert.c_str(), data.c_str(), &out), out, text);
}

int32_t QelPennonDll::CoSignCades(const std::string& cert, const std::string& signature, int32_t profile,
                                  std::string& text)
{
    QEL_REQUIRE_LOADED();
    char* out = nullptr;
    return Narrow(m_api.OvkCoSignCades(profile, m_store, cert.c_str(), signature.c_str(), &out), out, text);
}

int32_t QelPennonDll::CoSignCadesDetached(const std::string& cert, const std::string& signature,
                                          const std::string& content, int32_t profile, std::string& text)
{
    QEL_REQUIRE_LOADED();
    char* out = nullptr;
    return Narrow(
        m_api.OvkCoSignCadesDetached(profile, m_store, cert.c_str(), signature.c_str(), content.c_str(), &out), out,
        text);
}

int32_t QelPennonDll::SignPades(const std::string& cert, const std::string& data, const PadesSignParams* options,
                                std::string& text)
{
    QEL_REQUIRE_LOADED();
    char* out = nullptr;
    // The block from PdfOptions::BuildPadesParams fits here. It must stay alive until the call
    // returns, so no Reset or new build may run meanwhile.
    return Narrow(m_api.OvkSignPades(options, m_store, cert.c_str(), data.c_str(), &out), out, text);
}

int32_t QelPennonDll::SetPadesFont(const std::string& path)
{
    QEL_REQUIRE_LOADED();
    // The path comes in as UTF-8 and goes through wide text to UTF-16, the form the library takes.
    return m_api.OvkSetPadesFont(ToUtf16(ToWide(path, "UTF-8")).c_str());
}

int32_t QelPennonDll::ComputeHash(const std::string& data, int32_t algorithm, std::string& text)
{
    QEL_REQUIRE_LOADED();
    char* out = nullptr;
    return Narrow(m_api.OvkComputeHash(data.c_str(), algorithm, &out), out, text);
}

// Handles its buffer itself instead of using Narrow, because decoded bytes may contain NUL and
// need the returned length.
int32_t QelPennonDll::Base64Decode(const std::string& text, std::vector<uint8_t>& bytes)
{
    QEL_REQUIRE_LOADED();
    unsigned char* out = nullptr;
    int32_t length = 0;
    const int32_t status = m_api.OvkBase64Decode(text.c_str(), &out, &length);
    // A zero or negative length gives an empty vector instead of a reversed range. On failure
    // bytes keeps its old contents.
    if (status == 0 && out != nullptr)
        bytes.assign(out, out + (length > 0 ? length : 0));
    if (out != nullptr)
        m_api.OvkFreeBuffer(out);
    return status;
}

int32_t QelPennonDll::Base64Encode(const std::vector<uint8_t>& bytes, std::string& text)
{
    QEL_REQUIRE_LOADED();
    // The library takes the length as int32_t, so a larger size is refused before the cast:
    // 2147483648 bytes would otherwise become a negative length. The code returned is nonzero, so
    // callers see a failure.
    if (bytes.size() > static_cast<size_t>(INT32_MAX))
        return static_cast<int32_t>(0x87820011);
    char* out = nullptr;
    return Narrow(m_api.OvkBase64Encode(bytes.data(), static_cast<int32_t>(bytes.size()), &out), out, text);
}

// On success the caller owns the cipher handle. It goes through EncryptInit, EncryptUpdate and
// EncryptFinal in that order and is released with FreeCipher.
int32_t QelPennonDll::CreateCipher(int32_t cipher, int32_t mode, CipherHandle** handle)
{
    QEL_REQUIRE_LOADED();
    return m_api.OvkCreateCipher(cipher, mode, handle);
}

int32_t QelPennonDll::FreeCipher(CipherHandle* handle)
{
    QEL_REQUIRE_LOADED();
    if (handle != nullptr)
        m_api.OvkFreeCipher(handle);
    return 0;
}

int32_t QelPennonDll::GenerateSecretKey(CipherHandle* handle, std::string& text)
{
    QEL_REQUIRE_LOADED();
    char* out = nullptr;
    return Narrow(m_api.OvkGenerateSecretKey(handle, &out), out, text);
}

int32_t QelPennonDll::EncryptInit(CipherHandle* handle, const std::string& key, const std::string& iv,
                                  int32_t noPadding)
{
    QEL_REQUIRE_LOADED();
    // An empty key or iv goes over as null, so the library sees it as not given instead of as an
    // empty text.
    return m_api.OvkEncryptInit(handle, key.empty() ? nullptr : key.c_str(), iv.empty() ? nullptr : iv.c_str(),
                                noPadding);
}

int32_t QelPennonDll::EncryptUpdate(CipherHandle* handle, const std::string& data, std::string& text)
{
    QEL_REQUIRE_LOADED();
    char* out = nullptr;
    // On success text is replaced, not extended, so a caller that encrypts in pieces must save
    // each result before passing the same string again.
    return Narrow(m_api.OvkEncryptUpdate(handle, data.c_str(), &out), out, text);
}

int32_t QelPennonDll::EncryptFinal(CipherHandle* handle, std::string& text)
{
    QEL_REQUIRE_LOADED();
    char* out = nullptr;
    return Narrow(m_api.OvkEncryptFinal(handle, &out), out, text);
}

int32_t QelPennonDll::CertificatePrivateDecrypt(const std::string& cert, const std::string& data, std::string& text)
{
    QEL_REQUIRE_LOADED();
    char* out = nullptr;
    // Takes m_store, since the private key is reached through the open store; cert says which
    // certificate is meant.
    return Narrow(m_api.OvkCertificatePrivateDecrypt(m_store, cert.c_str(), data.c_str(), &out), out, text);
}

int32_t QelPennonDll::CertificatePublicEncrypt(const std::string& cert, const std::string& data, std::string& text)
{
    QEL_REQUIRE_LOADED();
    char* out = nullptr;
    // Needs no store, because the public key is part of the certificate passed in.
    return Narrow(m_api.OvkCertificatePublicEncrypt(cert.c_str(), data.c_str(), &out), out, text);
}

#undef QEL_REQUIRE_LOADED

} // namespace QelPennonExt
