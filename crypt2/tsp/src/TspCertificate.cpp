/*
 * Wraps an OpenSSL X509 certificate and keeps its fields unpacked in members. ImportX509 clears
 * the object, duplicates the caller's certificate and has ParseX509 fill the members, with
 * ParseExtension handling the extensions one at a time. The export and text methods then work from
 * the held certificate or the parsed fields and return empty results when there is nothing to
 * read. Errors go through Fail, which throws.
 */
#include "tsp/TspCertificate.h"

#include "tsp/TspException.h"
#include "tsp/TspKey.h"
#include "tsp/TspLibrary.h"
#include "tsp/TspText.h"

#include <common/DerBytes.h>
#include <common/DerEncode.h>
#include <common/DottedOid.h>
#include <common/QelTsResp.h>
#include <common/QelX509Ext.h>

#include <openssl/x509v3.h>

#include <algorithm>
#include <cctype>
#include <cstdlib>

namespace QelTsp2Lib {

TspCertificate::TspCertificate() : m_logger(TspLogDomain(), L"TspCertificate") {}

// Delegating first means the object already counts as constructed, so the destructor frees what
// was copied so far if CopyFrom throws.
TspCertificate::TspCertificate(const TspCertificate& other) : TspCertificate()
{
    CopyFrom(other);
}

TspCertificate& TspCertificate::operator=(const TspCertificate& other)
{
    // Without this test, self-assignment would free the certificate, key and serial number before
    // CopyFrom could read them.
    if (this != &other) {
        Reset();
        CopyFrom(other);
    }
    return *this;
}

TspCertificate::~TspCertificate()
{
    Reset();
}

// Expects a target whose owned pointers are null, because it overwrites them without freeing. The
// certificate and serial number are duplicated and the key gets a new TspKey object, so each
// certificate object can free its own; a null in the source is skipped.
void TspCertificate::CopyFrom(const TspCertificate& other)
{
    if (other.m_pX509)
        m_pX509 = X509_dup(other.m_pX509);
    if (other.m_pKey)
        m_pKey = TspKey::FromEvpPkey(other.m_pKey->GetKey());
    m_nVersion = other.m_nVersion;
    m_tNotBefore = other.m_tNotBefore;
    m_tNotAfter = other.m_tNotAfter;
    if (other.m_pSerialNumber)
        m_pSerialNumber = BN_dup(other.m_pSerialNumber);
    m_nSignatureAlgorithm = other.m_nSignatureAlgorithm;
    m_subject = other.m_subject;
    m_issuer = other.m_issuer;
    m_aSubjectDer = other.m_aSubjectDer;
    m_aIssuerDer = other.m_aIssuerDer;
    m_aSubjectKeyId = other.m_aSubjectKeyId;
    m_aAuthorityKeyId = other.m_aAuthorityKeyId;
    m_dwKeyUsage = other.m_dwKeyUsage;
    m_extendedKeyUsages = other.m_extendedKeyUsages;
    m_policies = other.m_policies;
    m_szOcspAddress = other.m_szOcspAddress;
}

// Nulling each pointer after its release keeps a second Reset, or the destructor, from freeing it
// twice. X509_free, BN_free and delete all accept null.
void TspCertificate::Reset()
{
    X509_free(m_pX509);
    m_pX509 = nullptr;
    delete m_pKey;
    m_pKey = nullptr;
    BN_free(m_pSerialNumber);
    m_pSerialNumber = nullptr;
    m_nVersion = 0;
    m_tNotBefore = m_tNotAfter = 0;
    m_nSignatureAlgorithm = 0;
    m_dwKeyUsage = 0;
    m_subject.Reset();
    m_issuer.Reset();
    m_aSubjectDer.clear();
    m_aIssuerDer.clear();
    m_aSubjectKeyId.clear();
    m_aAuthorityKeyId.clear();
    m_extendedKeyUsages.clear();
    m_policies.clear();
    m_szOcspAddress.clear();
}

// Does not return, because ThrowTspException throws; callers rely on that and use the checked
// value straight afterwards. The first text goes only to the log, while code and message reach the
// exception.
void TspCertificate::Fail(const wchar_t* line, int code, const wchar_t* message) const
{
    if (m_logger.IsErrorEnabled())
        m_logger.Error(line);
    ThrowTspException(code, message);
}

void TspCertificate::ImportX509(const X509* cert)
{
    if (!cert)
        Fail(L"ImportX509: pCert is NULL", 102, L"pCert=NULL");
    // ParseX509 overwrites the serial number pointer, ORs into the key usage and appends to the
    // lists, so it needs an object emptied of any earlier import.
    Reset();
    m_pX509 = X509_dup(cert);
    if (!m_pX509)
        Fail(L"Import: X509_dup() failed.", 114);
    ParseX509();
}

void TspCertificate::ParseX509()
{
    if (!m_pX509)
        Fail(L"ParseX509: pCert is NULL.", 102, L"pCert=NULL");
    // X509_get_version counts from zero, so a v3 certificate is stored as 2.
    m_nVersion = static_cast<int>(X509_get_version(m_pX509));
    m_tNotBefore = Asn1TimeToTime(X509_get0_notBefore(m_pX509));
    if (m_tNotBefore == -1)
        Fail(L"ParseX509: Parsing notBefore failed.", 114);
    m_tNotAfter = Asn1TimeToTime(X509_get0_notAfter(m_pX509));
    if (m_tNotAfter == -1)
        Fail(L"ParseX509: Parsing notAfter failed.", 114);
    // The get0 call only lends a pointer into the certificate, but the converted BIGNUM is new and
    // owned here until Reset frees it.
    m_pSerialNumber = ASN1_INTEGER_to_BN(X509_get0_serialNumber(m_pX509), nullptr);
    if (!m_pSerialNumber)
        Fail(L"ParseX509: Parsing serial number failed.", 114);
    m_nSignatureAlgorithm = X509_get_signature_nid(m_pX509);
    if (m_nSignatureAlgorithm == NID_undef)
        Fail(L"ParseX509: Parsing signature algorithm failed.", 112);
    const X509_NAME* subject = X509_get_subject_name(m_pX509);
    if (!subject)
        Fail(L"ParseX509: Parsing subject DN failed.", 114);
    m_subject = TspName(subject);
    m_aSubjectDer = qelstd::NameDer(subject);
    if (m_aSubjectDer.empty())
        Fail(L"ParseX509: Parsing subject raw data failed.", 114);
    const X509_NAME* issuer = X509_get_issuer_name(m_pX509);
    if (!issuer)
        Fail(L"ParseX509: Parsing issuer DN failed.", 114);
    m_issuer = TspName(issuer);
    m_aIssuerDer = qelstd::NameDer(issuer);
    if (m_aIssuerDer.empty())
        Fail(L"ParseX509: Parsing issuer raw data failed.", 114);
    for (int i = 0; i < X509_get_ext_count(m_pX509); ++i)
        ParseExtension(X509_get_ext(m_pX509, i));
}

// Extensions outside the six handled kinds are ignored. One that X509V3_EXT_d2i cannot decode
// leaves its field as it was, without an error. A decoded structure is owned by this method and
// has to be freed before leaving.
void TspCertificate::ParseExtension(X509_EXTENSION* extension)
{
    const int nid = OBJ_obj2nid(X509_EXTENSION_get_object(extension));
    switch (nid) {
    case NID_subject_key_identifier: {
        if (!X509_EXTENSION_get_data(extension))
            Fail(L"ParseX509: Parsing subject key identifier failed.", 114);
        auto* id = static_cast<ASN1_OCTET_STRING*>(X509V3_EXT_d2i(extension));
        if (!id)
            return;
        m_aSubjectKeyId = qelstd::StringBytes(id);
        ASN1_OCTET_STRING_free(id);
        return;
    }
    case NID_key_usage: {
        auto* bits = static_cast<ASN1_BIT_STRING*>(X509V3_EXT_d2i(extension));
        if (!bits)
            return;
        // Indexed by ASN.1 bit number: bits 0 and 1 together give 0x80 | 0x40 = 0xC0, while the
        // ninth flag, bit 8, no longer fits in the first byte and becomes 0x8000.
        static const uint32_t kFlags[] = {0x80, 0x40, 0x20, 0x10, 0x08, 0x04, 0x02, 0x01, 0x8000};
        for (int bit = 0; bit < 9; ++bit)
            if (ASN1_BIT_STRING_get_bit(bits, bit))
                m_dwKeyUsage |= kFlags[bit];
        ASN1_BIT_STRING_free(bits);
        return;
    }
    case NID_certificate_policies: {
        auto* policies = static_cast<CERTIFICATEPOLICIES*>(X509V3_EXT_d2i(extension));
        if (!policies)
            return;
        for (int i = 0; i < sk_POLICYINFO_num(policies); ++i) {
            const std::string oid = qelstd::DottedOid(sk_POLICYINFO_value(policies, i)->policyid);
            if (oid.empty()) {
                // Freed before Fail, since the throw skips the release after the loop.
                CERTIFICATEPOLICIES_free(policies);
                Fail(L"ParseX509: Parsing certificate policies failed.", 114);
            }
            m_policies.push_back(oid);
        }
        CERTIFICATEPOLICIES_free(policies);
        return;
    }
    case NID_authority_key_identifier: {
        auto* akid = static_cast<AUTHORITY_KEYID*>(X509V3_EXT_d2i(extension));
        if (!akid)
            return;
        // keyid is optional; an extension that names only issuer and serial number leaves
        // m_aAuthorityKeyId empty.
        if (akid->keyid)
            m_aAuthorityKeyId = qelstd::StringBytes(akid->keyid);
        AUTHORITY_KEYID_free(akid);
        return;
    }
    case NID_ext_key_usage: {
        auto* usages = static_cast<EXTENDED_KEY_USAGE*>(X509V3_EXT_d2i(extension));
        if (!usages)
            return;
        // Walks from last to first, so usages A, B, C are stored as C, B, A.
        for (int i = sk_ASN1_OBJECT_num(usages) - 1; i >= 0; --i) {
            const std::string oid = qelstd::DottedOid(sk_ASN1_OBJECT_value(usages, i));
            if (oid.empty()) {
                EXTENDED_KEY_USAGE_free(usages);
                Fail(L"ParseX509: Parsing extended key usage failed.", 114);
            }
            m_extendedKeyUsages.push_back(oid);
        }
        EXTENDED_KEY_USAGE_free(usages);
        return;
    }
    case NID_info_access: {
        auto* access = static_cast<AUTHORITY_INFO_ACCESS*>(X509V3_EXT_d2i(extension));
        if (!access)
            return;
        for (int i = 0; i < sk_ACCESS_DESCRIPTION_num(access); ++i) {
            const ACCESS_DESCRIPTION* d = sk_ACCESS_DESCRIPTION_value(access, i);
            // The location is a union selected by its type, so d.ia5 may be read only after the
            // GEN_URI test. Several OCSP entries overwrite one another and the last one stays.
            if (OBJ_obj2nid(d->method) == NID_ad_OCSP && d->location->type == GEN_URI)
                m_szOcspAddress.assign(reinterpret_cast<const char*>(ASN1_STRING_get0_data(d->location->d.ia5)),
                                       static_cast<size_t>(ASN1_STRING_length(d->location->d.ia5)));
        }
        AUTHORITY_INFO_ACCESS_free(access);
        return;
    }
    default:
        return;
    }
}

// An empty vector means that no certificate is held; a failed encoding throws 113 instead.
std::vector<unsigned char> TspCertificate::Export() const
{
    if (!m_pX509)
        return {};
    std::vector<unsigned char> out = qelstd::DerEncode(m_pX509, i2d_X509);
    if (out.empty())
        Fail(L"Export: i2d_X509() failed.", 113);
    return out;
}

std::string TspCertificate::ExportPEM() const
{
    if (!m_pX509)
        return {};
    char* pem = nullptr;
    if (QEL_X509Cer_Int2PEM(m_pX509, &pem) != 0 || !pem)
        Fail(L"ExportPEM: QEL_X509Cer_Int2PEM() failed.", 128);
    std::string out(pem);
    std::free(pem);
    return out;
}

// The name is printed from the held certificate, not from m_subject, and flags is passed on
// unchanged. The UTF-8 text is widened before its C buffer is freed.
std::wstring TspCertificate::GetSubjectStringX500(unsigned long flags) const
{
    if (!m_pX509 || m_aSubjectDer.empty())
        return {};
    char* text = QEL_X509Name_Print(X509_get_subject_name(m_pX509), "UTF-8", flags);
    if (!text)
        Fail(L"GetSubjectStringX500: QEL_X509Name_Print() failed.", 114);
    std::wstring out = ToWide(text, "UTF-8");
    std::free(text);
    return out;
}

// Works on OpenSSL's long name of the signature algorithm, in lower case. The hash stands on the
// other side of "with" from the key algorithm, so their order decides which part is taken. Names
// lacking "with", or both rsaencryption and ecdsa, give an empty string.
std::string TspCertificate::GetSignatureHashName() const
{
    const char* longName = OBJ_nid2ln(m_nSignatureAlgorithm);
    if (!longName)
        return {};
    std::string name = longName;
    std::transform(name.begin(), name.end(), name.begin(), [](unsigned char c) { return std::tolower(c); });
    size_t match = name.find("rsaencryption");
    if (match == std::string::npos)
        match = name.find("ecdsa");
    if (match == std::string::npos)
        return {};
    const size_t with = name.find("with");
    if (with == std::string::npos)
        return {};
    // For sha256WithRSAEncryption "with" is at 6 and the match at 10, so the first 6 characters,
    // sha256, are the result.
    if (with < match && with > 0) {
        std::string result = name.substr(0, with);
        if (!std::isalnum(static_cast<unsigned char>(result.back())))
            result.pop_back();
        return result;
    }
    // For ecdsa-with-SHA256 the match is at 0 and "with" at 6, so the text from 10 on is
    // "-sha256"; dropping the hyphen leaves sha256.
    if (with > match && with + 4 < name.size()) {
        std::string result = name.substr(with + 4);
        if (!std::isalnum(static_cast<unsigned char>(result.front())))
            result.erase(0, 1);
        return result;
    }
    return {};
}

} // namespace QelTsp2Lib
