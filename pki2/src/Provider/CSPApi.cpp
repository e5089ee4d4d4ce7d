/*
 * Wraps CryptoAPI calls that need no state of a CSPApi object: listing providers, translating
 * between algorithm ids, OIDs and names, creating and checking certificate contexts, and encoding
 * or decoding ASN.1 structures. Two small built-in OID tables stand beside the system's own. Ids
 * are looked up in the system first and in the tables second, names the other way round. Calls
 * with output of unknown size run twice, once for the size and once for the data.
 */
#include "pki2/CSPApi.h"

#include "pki2/CertificatesTools.h"
#include "pki2/Log.h"
#include "pki2/QelPKI2Exception.h"
#include "pki2/Utils.h"

#include <platform/CryptoApiCertChecks.h>
#include <platform/CryptoApiEncode.h>
#include <platform/CryptoApiOid.h>
#include <platform/CryptoApiProvider.h>
#include <platform/LastError.h>
#include <platform/TextConv.h>
#include <platform/WinError.h>

#include <cwctype>
#include <locale>
#include <vector>

namespace QelPKI2Lib {

using namespace qelwin;

namespace {

// CryptoAPI's record size of an OID row as its 32-bit builds lay it out.
constexpr DWORD kOidInfoSize = 28;

// These arrays are not const because the blob in an OID row holds a plain BYTE pointer. The table
// rows point at them, so they must live as long as the tables.
DWORD kNoSign[] = {CALG_NO_SIGN};
DWORD kRsaSign[] = {CALG_RSA_SIGN, 0, PROV_RSA_AES};

// The blob counts bytes and copies nothing: three words give cbData 12 and a pointer to the
// caller's array.
CRYPT_DATA_BLOB Extra(DWORD* words, size_t count) {
    return CRYPT_DATA_BLOB{static_cast<DWORD>(count * sizeof(DWORD)), reinterpret_cast<BYTE*>(words)};
}

// Each hash id occurs twice here, and FindByAlgId returns the first hit. With the NoSign rows in
// front, CALG_SHA_256 maps to the plain hash OID 2.16.840.1.101.3.4.2.1; with the RSA rows in
// front it would map to 1.2.840.113549.1.1.11.
const CRYPT_OID_INFO kSignatureTable[] = {
    {kOidInfoSize, "2.16.840.1.101.3.4.2.1", u"sha256NoSign", CRYPT_SIGN_ALG_OID_GROUP_ID, CALG_SHA_256, Extra(kNoSign, 1)},
    {kOidInfoSize, "2.16.840.1.101.3.4.2.2", u"sha384NoSign", CRYPT_SIGN_ALG_OID_GROUP_ID, CALG_SHA_384, Extra(kNoSign, 1)},
    {kOidInfoSize, "2.16.840.1.101.3.4.2.3", u"sha512NoSign", CRYPT_SIGN_ALG_OID_GROUP_ID, CALG_SHA_512, Extra(kNoSign, 1)},
    {kOidInfoSize, "1.2.840.113549.1.1.11", u"sha256RSA", CRYPT_SIGN_ALG_OID_GROUP_ID, CALG_SHA_256, Extra(kRsaSign, 3)},
    {kOidInfoSize, "1.2.840.113549.1.1.12", u"sha384RSA", CRYPT_SIGN_ALG_OID_GROUP_ID, CALG_SHA_384, Extra(kRsaSign, 3)},
    {kOidInfoSize, "1.2.840.113549.1.1.13", u"sha512RSA", CRYPT_SIGN_ALG_OID_GROUP_ID, CALG_SHA_512, Extra(kRsaSign, 3)},
};

const CRYPT_OID_INFO kHashTable[] = {
    {kOidInfoSize, "2.16.840.1.101.3.4.2.1", u"sha256", CRYPT_HASH_ALG_OID_GROUP_ID, CALG_SHA_256, {0, nullptr}},
    {kOidInfoSize, "2.16.840.1.101.3.4.2.2", u"sha384", CRYPT_HASH_ALG_OID_GROUP_ID, CALG_SHA_384, {0, nullptr}},
    {kOidInfoSize, "2.16.840.1.101.3.4.2.3", u"sha512", CRYPT_HASH_ALG_OID_GROUP_ID, CALG_SHA_512, {0, nullptr}},
};

// The default-constructed locale is a copy of the global one, so the folding follows whatever
// locale the process has set.
std::wstring Lower(const std::wstring& text) {
    const std::locale locale;
    std::wstring out;
    for (wchar_t c : text)
        out += std::tolower(c, locale);
    return out;
}

// A null pointer and text that cannot be converted both come back as an empty string.
std::wstring Wide(const WCHAR* text) {
    return text == nullptr ? std::wstring() : Utf16ToWide(std::u16string(text)).value_or(std::wstring());
}

// The caller must pass a name already folded by Lower; only the table side is folded here.
template <size_t N>
const CRYPT_OID_INFO* FindByName(const CRYPT_OID_INFO (&table)[N], const std::wstring& lowerName) {
    for (const CRYPT_OID_INFO& row : table)
        if (row.cbSize != 0 && row.pwszName != nullptr && Lower(Wide(row.pwszName)) == lowerName)
            return &row;
    return nullptr;
}

template <size_t N>
const CRYPT_OID_INFO* FindByAlgId(const CRYPT_OID_INFO (&table)[N], ALG_ID algId) {
    for (const CRYPT_OID_INFO& row : table)
        if (row.Algid == algId)
            return &row;
    return nullptr;
}

} // namespace

void CSPApi::ContextRelease::operator()(PCCERT_CONTEXT context) const {
    CertFreeCertificateContext(context);
}

bool CSPApi::IsTarnelCSP(const WString& name) {
    return name == L"TarnelCSP" || name == L"_TarnelCSP";
}

// Entries are added to the given map without clearing it, and a provider name already in it gets
// its type overwritten. The loop ends when a size query fails; a provider whose name cannot be
// read is logged and skipped.
void CSPApi::LoadProviders(std::map<WString, DWORD>& providers) {
    for (DWORD index = 0;; ++index) {
        DWORD type = 0;
        DWORD size = 0;
        if (!CryptEnumProvidersW(index, nullptr, 0, &type, nullptr, &size))
            break;
        // The size is in bytes: 20 bytes make 10 characters, plus one zero that keeps the text
        // terminated.
        std::vector<WCHAR> name(size / sizeof(WCHAR) + 1, 0);
        if (!CryptEnumProvidersW(index, nullptr, 0, &type, name.data(), &size)) {
            Log::Error() << "CryptEnumProviders failed! Last error: " << Utils::GetLastErrorAsString(GetLastError());
            continue;
        }
        providers[WString(Wide(name.data()))] = type;
    }
    // The last error tells the normal end of the list from a real failure, so no other API call
    // may come between the break and this line.
    const uint32_t error = GetLastError();
    if (error != 0 && error != static_cast<uint32_t>(ERROR_NO_MORE_ITEMS))
        QelPKI2Exception::Throw(209, L"CryptEnumProviders failed!", static_cast<int>(error));
}

// The top three bits of an ALG_ID hold its class. CALG_SHA_256 is 0x800C, and masking leaves
// 0x8000, a hash; CALG_AES_128 is 0x660E, which leaves 0x6000 and falls to AlgTypeNone.
AlgTypes CSPApi::AlgIdToAlgType(ALG_ID algId) {
    switch (algId & 0xE000) {
    case 0x2000: return AlgTypeSignature;
    case 0x8000: return AlgTypeHash;
    case 0xA000: return AlgTypeKey;
    default: return AlgTypeNone;
    }
}

qelstd::QelBasicString<char> CSPApi::AlgIdToOID(ALG_ID algId) {
    if (LPCSTR oid = CertAlgIdToOID(algId))
        return oid;
    if (const CRYPT_OID_INFO* row = FindByAlgId(kSignatureTable, algId))
        return row->pszOID;
    if (const CRYPT_OID_INFO* row = FindByAlgId(kHashTable, algId))
        return row->pszOID;
    return {};
}

// A groupId of 0 searches both tables, signatures first. For a signature name the result is the
// hash id of its row: "SHA256RSA" is folded to "sha256rsa" and gives CALG_SHA_256. Names in
// neither table go to the system lookup, and 0 means not found.
ALG_ID CSPApi::AlgorithmNameToAlgId(const WString& name, DWORD groupId) {
    const std::wstring lower = Lower(name);
    const CRYPT_OID_INFO* row = nullptr;
    if (groupId == 0 || groupId == CRYPT_SIGN_ALG_OID_GROUP_ID)
        row = FindByName(kSignatureTable, lower);
    if (row == nullptr && (groupId == 0 || groupId == CRYPT_HASH_ALG_OID_GROUP_ID))
        row = FindByName(kHashTable, lower);
    if (row != nullptr)
        return row->Algid;
    const std::u16string wide = WideToUtf16(name).value_or(std::u16string());
    const CRYPT_OID_INFO* found = CryptFindOIDInfo(CRYPT_OID_INFO_NAME_KEY, wide.c_str(), groupId);
    if (found == nullptr || found->pszOID == nullptr)
        return 0;
    return CertOIDToAlgId(found->pszOID);
}

// The context keeps its own copy of the encoded bytes, so der may be destroyed afterwards. The
// returned handle frees the context through ContextRelease.
CSPApi::CertHandle CSPApi::CreateCertContext(const Bytes& der) {
    PCCERT_CONTEXT context =
        CertCreateCertificateContext(X509_ASN_ENCODING | PKCS_7_ASN_ENCODING, der.data(), static_cast<DWORD>(der.size()));
    if (context == nullptr)
        QelPKI2Exception::ThrowAndLog(219, L"Can not create certificateContext from input cert!",
                                      static_cast<int>(GetLastError()));
    return CertHandle(context);
}

CSPApi::CertHandle CSPApi::CreateCertContext(const qelstd::QelBasicString<char>& pem) {
    return CreateCertContext(CertificatesTools::PemToDer(pem));
}

bool CSPApi::CertVerify(PCCERT_CONTEXT subject, PCCERT_CONTEXT issuer, DWORD flags) {
    if (subject == nullptr)
        return false;
    // The flags go in as the checks wanted and come back with the passed ones cleared, so a
    // successful call alone proves nothing. Asking for signature and validity (0x1 | 0x2) on an
    // expired certificate returns TRUE with 0x2 left, which counts as failure here.
    return CertVerifySubjectCertificateContext(subject, issuer, &flags) && flags == 0;
}

// Passing the certificate as its own issuer checks that it is signed with its own key; then
// subject and issuer names must match. Neither validity dates nor any trust store are consulted.
bool CSPApi::IsRootSimple(PCCERT_CONTEXT certificate) {
    if (certificate == nullptr)
        return false;
    DWORD flags = CERT_STORE_SIGNATURE_FLAG;
    if (!CertVerifySubjectCertificateContext(certificate, certificate, &flags) || flags != 0)
        return false;
    const CERT_INFO* info = certificate->pCertInfo;
    if (info == nullptr)
        return true;
    return CertCompareCertificateName(X509_ASN_ENCODING | PKCS_7_ASN_ENCODING, &info->Subject, &info->Issuer) != 0;
}

CSPApi::Bytes CSPApi::EncodeObject(DWORD encoding, LPCSTR structType, const void* structInfo) {
    DWORD size = 0;
    if (!CryptEncodeObject(encoding, structType, structInfo, nullptr, &size))
        QelPKI2Exception::ThrowAndLog(100, L"CryptEncodeObject(): failed!", 0);
    Bytes out(size);
    if (!CryptEncodeObject(encoding, structType, structInfo, out.data(), &size))
        QelPKI2Exception::ThrowAndLog(100, L"CryptEncodeObject(): failed!", 0);
    // The size query may report more than the encoding needs, so the buffer is cut to the length
    // actually written.
    out.resize(size);
    return out;
}

// For structures with pointer members, the decoded pointers lead into this same buffer. Keep the
// returned bytes alive while the structure is in use; a copy of them would still point into the
// original.
CSPApi::Bytes CSPApi::DecodeObject(DWORD encoding, LPCSTR structType, const unsigned char* data, DWORD size) {
    DWORD needed = 0;
    if (!CryptDecodeObject(encoding, structType, data, size, 0, nullptr, &needed))
        QelPKI2Exception::ThrowAndLog(100, L"CryptDecodeObject(): failed!", 0);
    Bytes out(needed);
    if (!CryptDecodeObject(encoding, structType, data, size, 0, out.data(), &needed))
        QelPKI2Exception::ThrowAndLog(100, L"CryptDecodeObject(): failed!", 0);
    out.resize(needed);
    return out;
}

} // namespace QelPKI2Lib
