// The CNG provider's CryptoAPI side: the OIDs of CNG algorithm names and
// the algorithm records made of them, the card's stores with their
// fallbacks, and the certificates handed to the authority's minidriver.
#include "pki2/ProviderCNG.h"

#include "pki2/CertStoreWindows.h"
#include "pki2/CertificatesTools.h"
#include "pki2/ICertStore.h"
#include "pki2/ICertificate.h"
#include "pki2/Log.h"
#include "pki2/QelMinidriver.h"
#include "pki2/QelPKI2Exception.h"
#include "pki2/SystemStoreWindows.h"

#include "WindowsProviderStores.h"
#include "pki2/KeyFlags.h"
#include "pki2/Utils.h"

#include <common/QelException.h>
#include <platform/CryptoApiCertContext.h>
#include <platform/CryptoApiOid.h>

#include <locale>

namespace QelPKI2Lib {

using namespace qelwin;

namespace {

using Steps = WindowsProviderSteps<ProviderCNG>;

bool Contains(const std::string& text, const char* pattern)
{
    // Zero counts as found, so a name that begins with the pattern, as ECDSA_P256 does with ECDSA,
    // matches.
    return Utils::FindSubstr(qelstd::QelBasicString<char>(text.c_str()), qelstd::QelBasicString<char>(pattern),
                             std::locale()) >= 0;
}

} // namespace

IProvider::WString ProviderCNG::FromUtf8(const Text& text)
{
    return Utils::MultiByte2QelStringW(text, "UTF-8");
}

std::string ProviderCNG::CngAlgorithmOid(const wchar_t* name)
{
    const std::wstring wide(name);
    // CryptFindOIDInfo takes the name as 16-bit units, so each wchar_t is copied into a char16_t,
    // whatever width wchar_t has.
    const std::u16string key(wide.begin(), wide.end());
    // The record belongs to the system and is not freed; its OID text is copied into the returned
    // string. An unknown name gives an empty string.
    const CRYPT_OID_INFO* info = CryptFindOIDInfo(CRYPT_OID_INFO_CNG_ALGID_KEY, key.c_str(), 0);
    return info != nullptr && info->pszOID != nullptr ? info->pszOID : std::string();
}

// Adds a record only for a name that has both an OID and a row in CNGApi's table: the OID comes
// from the system, the length limits from the table. Other names leave the list unchanged.
void ProviderCNG::FillAlgorithmsInfo(std::vector<AlgInfo>& list, const wchar_t* name, AlgTypes type)
{
    const std::string oid = CngAlgorithmOid(name);
    if (oid.empty()) {
        Log::Debug() << "Can not find OID to ALG: " << name;
        return;
    }
    const std::string utf8 = Utils::WideChar2String(name, "UTF-8");
    AlgInfo record(std::string(), std::string(), 0, 0, AlgTypeNone);
    if (!CNGApi::FindAlgInTable(utf8, record))
        return;
    list.emplace_back(utf8, oid, record.minLength, record.maxLength, type);
}

// Searches the key algorithms first, then the signature ones, and takes the first fit. `found` is
// written only on success, which is why the callers test the result before reading it.
bool ProviderCNG::FindCurveOidInKeyAlgorithms(const Text& curveOid, uint32_t flags, AlgInfo& found)
{
    std::vector<AlgInfo> all = GetSupportedKeys();
    const std::vector<AlgInfo> sign = GetSupportedSignAlgorithms();
    all.insert(all.end(), sign.begin(), sign.end());
    const bool agreement = (flags & (KeyAgreement | KeyAgreementEx)) != 0;
    for (const AlgInfo& record : all) {
        if (record.oid != curveOid)
            continue;
        // Records of both uses can share one curve OID, so the name decides: with a key agreement
        // flag an ECDH record fits and an ECDSA one is passed over, without it the other way
        // round. A name with neither fits in both cases.
        const bool fits = Contains(record.name.c_str(), "ECDH")    ? agreement
                          : Contains(record.name.c_str(), "ECDSA") ? !agreement
                                                           : true;
        if (fits) {
            found = record;
            return true;
        }
    }
    Log::Warning() << "IProvider::FindCurveOidInKeyAlgorithms(): Unknown algorithm to find in table: " << curveOid.c_str();
    return false;
}

std::unique_ptr<ICertStore> ProviderCNG::GetUserCertStoreImpl()
{
    QELPKI2_FUNC_SCOPE();
    return Steps::OpenCertStore(*this, true);
}

std::unique_ptr<ICertStore> ProviderCNG::GetRootCertStoreImpl()
{
    QELPKI2_FUNC_SCOPE();
    return Steps::OpenCertStore(*this, false);
}

void ProviderCNG::DeleteRootCertificateImpl(const Text& certificate)
{
    QELPKI2_FUNC_SCOPE();
    // The minidriver is handed DER bytes, not the caller's text; the partner methods below do the
    // same through PemToDer.
    Steps::Minidriver(*this, L"Deleting root certificate")
        .DeleteRootCertificate(CertificatesTools::ConvertRootCertificate(certificate).der);
}

void ProviderCNG::ImportPartnerCertificateImpl(const Text& certificate)
{
    QELPKI2_FUNC_SCOPE();
    Steps::Minidriver(*this, L"Importing partner certificate")
        .ImportPartnerCert(CertificatesTools::PemToDer(certificate));
}

void ProviderCNG::DeletePartnerCertificateImpl(const Text& certificate)
{
    QELPKI2_FUNC_SCOPE();
    Steps::Minidriver(*this, L"Delete partner certificate")
        .DeletePartnerCert(CertificatesTools::PemToDer(certificate));
}

} // namespace QelPKI2Lib
