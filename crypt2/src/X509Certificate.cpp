/*
 * Wraps one OpenSSL X509 certificate, with an optional private key, and answers questions about
 * its fields, extensions, names and category. PEM input is turned into DER, DER into an X509, and
 * ParseX509 then copies validity, serial number, signature algorithm, key length and extensions
 * into members; copying and moving carry those members over without parsing again. Subject and
 * issuer, both as names and as raw DER, are built on first request and cached by const getters
 * until ResetLazy drops them. The object holds one reference to m_x509 and owns m_key and
 * m_serial, so Swap, Clear, the copy constructor and the destructor must agree on the member list.
 */
#include "crypt2/X509Certificate.h"

#include "Asn1Time.h"
#include "Bytes.h"
#include "OidText.h"
#include "crypt2/CryptException.h"
#include "crypt2/CryptHash.h"
#include "crypt2/CryptLogging.h"
#include "crypt2/CryptText.h"
#include "crypt2/X509Helpers.h"

#include <common/QelHelpers.h>
#include <common/QelX509Ext.h>

#include <openssl/err.h>
#include <openssl/rsa.h>
#include <openssl/x509v3.h>

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <ctime>
#include <memory>

namespace QelCrypt2Lib {

namespace {

const char kDuoraIdOid[] = "1.3.6.1.4.1.58213.4.3";
const char kInterconnectionOid[] = "1.3.6.1.4.1.58213.4.7";
const char kQcComplianceOid[] = "0.4.0.1862.1.1";
const char kQcSscdOid[] = "0.4.0.1862.1.4";

[[noreturn]] void Fail(const Logger& logger, const char* line, int code, const wchar_t* detail = L"")
{
    // The caller's line goes to the log only; the exception carries just the code and detail. The
    // OpenSSL queue is emptied before the throw so that stale entries are not blamed on a later,
    // unrelated call.
    if (logger.IsErrorEnabled())
        logger.ErrorF(L"%s", line);
    ERR_clear_error();
    ThrowCryptException(code, detail);
}

// The first extension with the OID, or null.
X509_EXTENSION* FindExtension(X509* cert, const char* oid)
{
    // The second argument 1 accepts dotted numbers only, so a registered name passed as oid gives
    // null here.
    ASN1_OBJECT* obj = OBJ_txt2obj(oid, 1);
    if (!obj)
        return nullptr;
    const int index = X509_get_ext_by_OBJ(cert, obj, -1);
    ASN1_OBJECT_free(obj);
    // The extension still belongs to cert: callers must not free it, nor use it after the
    // certificate is gone.
    return index >= 0 ? X509_get_ext(cert, index) : nullptr;
}

CryptTime ParseTime(const Logger& logger, const ASN1_TIME* time, const char* failure)
{
    CryptTime out = 0;
    if (!ToCryptTime(time, out))
        Fail(logger, failure, 109);
    return out;
}

// Decodes an extension's value with a d2i function; null when it does not decode.
template <class T>
T* DecodeExtension(X509_EXTENSION* ext, T* (*d2i)(T**, const unsigned char**, long))
{
    const ASN1_OCTET_STRING* data = X509_EXTENSION_get_data(ext);
    if (!data)
        return nullptr;
    // The d2i function advances the pointer it is given, so it gets a local one and the
    // extension's own data pointer stays put. The decoded object is new, and the caller has to
    // free it with the matching function.
    const unsigned char* p = ASN1_STRING_get0_data(data);
    T* value = d2i(nullptr, &p, ASN1_STRING_length(data));
    if (!value)
        ERR_clear_error();
    return value;
}

bool IsAlnum(char c)
{
    // isalnum is undefined for negative values, which a plain char above 0x7F can be, hence the
    // cast.
    return std::isalnum(static_cast<unsigned char>(c)) != 0;
}

} // namespace

X509Certificate::X509Certificate() = default;

// The action settles who owns cert afterwards. With X509Duplicate and X509Share the caller keeps
// its own reference and still has to free it; with X509TakeOver that reference passes to this
// object.
X509Certificate::X509Certificate(X509* cert, int action)
{
    if (!cert)
        ThrowCryptException(102, L"pCert=NULL");
    switch (action) {
    case X509Duplicate:
        m_x509 = X509_dup(cert);
        if (!m_x509)
            ThrowCryptException(104, L"");
        break;
    case X509TakeOver:
        // From here on the caller must not free cert, even if the constructor throws: a ParseX509
        // failure runs Clear, which releases it.
        m_x509 = cert;
        break;
    case X509Share:
        if (X509_up_ref(cert) != 1)
            ThrowCryptException(101, L"");
        m_x509 = cert;
        break;
    default:
        ThrowCryptException(102, L"Unexpected action");
    }
    try {
        ParseX509(m_x509);
    } catch (...) {
        // A constructor that throws never reaches the destructor, so the X509 and whatever
        // ParseX509 allocated have to be released by hand. The other parsing constructors do the
        // same.
        Clear();
        throw;
    }
}

X509Certificate::X509Certificate(const X509* cert)
{
    if (!cert)
        ThrowCryptException(102, L"pCert=NULL");
    // A const certificate cannot have its reference count raised through this pointer, so this
    // overload works on a full duplicate and leaves the caller's object alone.
    m_x509 = X509_dup(cert);
    if (!m_x509)
        ThrowCryptException(104, L"");
    try {
        ParseX509(m_x509);
    } catch (...) {
        Clear();
        throw;
    }
}

X509Certificate::X509Certificate(const char* pem)
{
    try {
        ImportPEM(pem);
    } catch (...) {
        Clear();
        throw;
    }
}

X509Certificate::X509Certificate(const unsigned char* der, int size)
{
    try {
        Import(der, size);
    } catch (...) {
        Clear();
        throw;
    }
}

// Copies the parsed fields instead of parsing again. The cached names and raw DER are not in the
// list, so the copy builds its own when asked.
X509Certificate::X509Certificate(const X509Certificate& other, bool duplicate)
    : m_version(other.m_version), m_notBefore(other.m_notBefore), m_notAfter(other.m_notAfter),
      m_signatureNid(other.m_signatureNid), m_subjectKeyId(other.m_subjectKeyId),
      m_authorityKeyId(other.m_authorityKeyId), m_duoraId(other.m_duoraId),
      m_interconnection(other.m_interconnection), m_keyUsage(other.m_keyUsage),
      m_keyUsageCritical(other.m_keyUsageCritical), m_extendedKeyUsage(other.m_extendedKeyUsage),
      m_extendedKeyUsageCritical(other.m_extendedKeyUsageCritical), m_subjectAltName(other.m_subjectAltName),
      m_qcStatements(other.m_qcStatements), m_policies(other.m_policies), m_ocspUrl(other.m_ocspUrl),
      m_netscapeComment(other.m_netscapeComment), m_keyLength(other.m_keyLength)
{
    if (other.m_x509) {
        // A duplicate is an independent X509; otherwise both objects hold a counted reference to
        // the same one. A failure of either way leaves m_x509 null and is reported as 104.
        if (duplicate) {
            m_x509 = X509_dup(other.m_x509);
        } else if (X509_up_ref(other.m_x509) == 1) {
            m_x509 = other.m_x509;
        }
        if (!m_x509)
            ThrowCryptException(104, L"");
    }
    if (other.m_serial && (m_serial = BN_dup(other.m_serial)) == nullptr) {
        Clear();
        ThrowCryptException(104, L"");
    }
    // Each object deletes its own m_key, so the copy needs a separate CryptKey and cannot take
    // over the pointer.
    if (other.m_key)
        m_key = CryptKey::FromEvpPkey(other.m_key->GetEvpPkey());
}

X509Certificate::X509Certificate(X509Certificate&& other) noexcept
{
    // The members start from their defaults, so the swap leaves the moved-from object in the empty
    // state, still fit to be destroyed or assigned to.
    Swap(other);
}

// The parameter is taken by value, so any copying, and any exception from it, happens before this
// body runs. After the swap the old contents are released with the parameter, which also makes
// self-assignment harmless.
X509Certificate& X509Certificate::operator=(X509Certificate other) noexcept
{
    Swap(other);
    return *this;
}

X509Certificate::~X509Certificate()
{
    X509_free(m_x509);
    delete m_key;
    BN_free(m_serial);
}

// Moving and assignment both rest on this list: a new member left out here would silently keep its
// old value after either. The logger is not exchanged.
void X509Certificate::Swap(X509Certificate& other) noexcept
{
    std::swap(m_x509, other.m_x509);
    std::swap(m_key, other.m_key);
    std::swap(m_version, other.m_version);
    std::swap(m_notBefore, other.m_notBefore);
    std::swap(m_notAfter, other.m_notAfter);
    std::swap(m_serial, other.m_serial);
    std::swap(m_signatureNid, other.m_signatureNid);
    std::swap(m_subjectComputed, other.m_subjectComputed);
    m_subject.Swap(other.m_subject);
    std::swap(m_issuerComputed, other.m_issuerComputed);
    m_issuer.Swap(other.m_issuer);
    std::swap(m_subjectRawComputed, other.m_subjectRawComputed);
    m_subjectRaw.swap(other.m_subjectRaw);
    std::swap(m_issuerRawComputed, other.m_issuerRawComputed);
    m_issuerRaw.swap(other.m_issuerRaw);
    m_subjectKeyId.swap(other.m_subjectKeyId);
    m_authorityKeyId.swap(other.m_authorityKeyId);
    m_duoraId.swap(other.m_duoraId);
    std::swap(m_interconnection, other.m_interconnection);
    std::swap(m_keyUsage, other.m_keyUsage);
    std::swap(m_keyUsageCritical, other.m_keyUsageCritical);
    m_extendedKeyUsage.swap(other.m_extendedKeyUsage);
    std::swap(m_extendedKeyUsageCritical, other.m_extendedKeyUsageCritical);
    m_subjectAltName.Swap(other.m_subjectAltName);
    m_qcStatements.swap(other.m_qcStatements);
    m_policies.swap(other.m_policies);
    m_ocspUrl.swap(other.m_ocspUrl);
    m_netscapeComment.swap(other.m_netscapeComment);
    std::swap(m_keyLength, other.m_keyLength);
}

// Each computed flag must fall together with its cached value, or a getter would go on returning
// data of the previous certificate.
void X509Certificate::ResetLazy()
{
    m_subjectComputed = false;
    m_subject.Clear();
    m_issuerComputed = false;
    m_issuer.Clear();
    m_subjectRawComputed = false;
    m_subjectRaw.clear();
    m_issuerRawComputed = false;
    m_issuerRaw.clear();
}

// Returns the object to empty and nulls the three owning pointers, since the destructor or a later
// import frees them again. ParseX509 relies on this state, because key usage bits and list entries
// are added to what is already there.
void X509Certificate::Clear()
{
    X509_free(m_x509);
    m_x509 = nullptr;
    delete m_key;
    m_key = nullptr;
    BN_free(m_serial);
    m_serial = nullptr;
    m_version = 0;
    m_notBefore = 0;
    m_notAfter = 0;
    m_signatureNid = 0;
    m_keyUsage = 0;
    m_keyUsageCritical = false;
    m_extendedKeyUsageCritical = false;
    m_keyLength = 0;
    ResetLazy();
    m_subjectKeyId.clear();
    m_authorityKeyId.clear();
    m_duoraId.clear();
    m_interconnection = CertInterconnection();
    m_subjectAltName.Clear();
    m_extendedKeyUsage.clear();
    m_qcStatements.clear();
    m_policies.clear();
    m_ocspUrl.clear();
    m_netscapeComment.clear();
}

void X509Certificate::Import(const unsigned char* der, int size)
{
    QEL_CRYPT_TRACE(m_logger, "QelCrypt2Lib::X509Certificate::Import");
    if (!der)
        Fail(m_logger, "Import: pCert is NULL", 102, L"pCert=NULL");
    if (size < 1)
        Fail(m_logger, "Import: Invalid nSize", 102, L"nSize<=0");
    // The arguments are checked first, so a null or empty input leaves the present certificate in
    // place. Past this line the old contents are gone, whether or not the new ones parse.
    Clear();
    const unsigned char* p = der;
    m_x509 = d2i_X509(nullptr, &p, size);
    if (!m_x509)
        Fail(m_logger, "Import: d2i_X509() failed.", 109);
    ParseX509(m_x509);
}

void X509Certificate::ImportPEM(const char* pem)
{
    QEL_CRYPT_TRACE(m_logger, "QelCrypt2Lib::X509Certificate::ImportPEM");
    if (!pem)
        Fail(m_logger, "ImportPEM: pCert is NULL", 102, L"pszCert=NULL");
    if (*pem == '\0')
        Fail(m_logger, "ImportPEM: Invalid pszCert", 102, L"nCertSize=0");
    unsigned char* der = nullptr;
    long length = 0;
    // Import takes an int, so a length above 0x7FFFFFFF is refused before the cast. The buffer may
    // be null or set on this path, and free accepts both.
    if (QEL_X509Cer_PEM2DER(pem, &der, &length, nullptr) != 0 || !der || length <= 0 || length > 0x7FFFFFFF) {
        std::free(der);
        Fail(m_logger, "ImportPEM: QEL_X509Cer_PEM2DER() failed.", 111);
    }
    struct DerFree {
        void operator()(unsigned char* p) const { std::free(p); }
    };
    // Frees the converted buffer also when Import throws; it is released with free, so delete
    // would be the wrong match.
    const std::unique_ptr<unsigned char, DerFree> owned(der);
    Import(owned.get(), static_cast<int>(length));
}

ByteArray X509Certificate::Export() const
{
    QEL_CRYPT_TRACE(m_logger, "QelCrypt2Lib::X509Certificate::Export");
    // An empty object exports as an empty array without an error; 108 is thrown only when a
    // certificate is present but yields no bytes.
    if (!m_x509)
        return ByteArray();
    ByteArray out = DerBytes(m_x509, i2d_X509);
    if (BytesSize(out) == 0)
        Fail(m_logger, "Export: i2d_X509() failed.", 108);
    return out;
}

std::string X509Certificate::ExportPEM() const
{
    QEL_CRYPT_TRACE(m_logger, "QelCrypt2Lib::X509Certificate::ExportPEM");
    if (!m_x509)
        return {};
    char* pem = nullptr;
    if (QEL_X509Cer_Int2PEM(m_x509, &pem) != 0 || !pem)
        Fail(m_logger, "ExportPEM: QEL_X509Cer_Int2PEM() failed.", 110);
    // The text is copied into a string so that the C buffer can be freed here and the caller has
    // nothing to release.
    const std::string text(pem);
    std::free(pem);
    return text;
}

// Hands out an extra reference that the caller must give back with X509_free. Null means either an
// empty object or a failed count increase.
X509* X509Certificate::GetX509Ref() const
{
    if (!m_x509 || X509_up_ref(m_x509) != 1)
        return nullptr;
    return m_x509;
}

// Expects cleared members, as the constructors and Import provide. Bad times, serial, signature
// algorithm or key length throw, while a key that OpenSSL cannot decode is tolerated.
void X509Certificate::ParseX509(X509* cert)
{
    if (!cert)
        Fail(m_logger, "ParseX509: pCert is NULL.", 102, L"pCert=NULL");
    // OpenSSL counts versions from zero, so a v3 certificate is stored as 2.
    m_version = X509_get_version(cert);
    m_notBefore = ParseTime(m_logger, X509_get0_notBefore(cert), "ParseX509: Parsing notBefore failed.");
    m_notAfter = ParseTime(m_logger, X509_get0_notAfter(cert), "ParseX509: Parsing notAfter failed.");
    BN_free(m_serial);
    m_serial = ASN1_INTEGER_to_BN(X509_get0_serialNumber(cert), nullptr);
    if (!m_serial)
        Fail(m_logger, "ParseX509: Parsing serial number failed.", 109);
    m_signatureNid = X509_get_signature_nid(cert);
    if (m_signatureNid == NID_undef)
        Fail(m_logger, "ParseX509: Parsing signature algorithm failed.", 113);
    // The key is borrowed from cert and must not be freed. When it is null, m_keyLength keeps the
    // 0 set by Clear.
    if (EVP_PKEY* key = X509_get0_pubkey(cert)) {
        m_keyLength = EVP_PKEY_get_bits(key);
        if (m_keyLength <= 0)
            Fail(m_logger, "ParseX509: Parsing key length failed.", 109);
    }
    // A failed key lookup above can leave entries in the OpenSSL queue; they are dropped because
    // parsing carries on.
    ERR_clear_error();

    // ParseExtension selects by OpenSSL NID and has no case for this OID or the next one, so both
    // are searched for by their dotted form.
    if (X509_EXTENSION* ext = FindExtension(cert, kDuoraIdOid)) {
        if (char* text = QEL_X509Ext_QelDuoraId_GetData(ext)) {
            AssignBytes(m_duoraId, reinterpret_cast<const unsigned char*>(text), std::char_traits<char>::length(text));
            std::free(text);
        }
    }
    if (X509_EXTENSION* ext = FindExtension(cert, kInterconnectionOid)) {
        char* id = nullptr;
        char* product = nullptr;
        long count = 0;
        int master = 0;
        // The fields are stored only on a zero result, but both strings are freed either way,
        // since they start as null and free accepts that.
        if (QEL_X509Ext_QelCertInterconnection_GetData(ext, &id, &count, &master, &product) == 0) {
            // Building a std::string from a null pointer is undefined, so an absent text becomes
            // an empty one.
            m_interconnection.id = id ? id : "";
            m_interconnection.certCount = static_cast<int>(count);
            m_interconnection.masterCert = master;
            m_interconnection.productName = product ? product : "";
        }
        std::free(id);
        std::free(product);
    }
    for (int i = 0; i < X509_get_ext_count(cert); ++i)
        ParseExtension(X509_get_ext(cert, i));
}

// Adds one extension to the members. Where DecodeExtension returns null the extension is skipped
// and the field stays as it was; a subject key identifier with an empty value is refused with 109.
// Extensions without a case are ignored.
void X509Certificate::ParseExtension(X509_EXTENSION* ext)
{
    const int nid = OBJ_obj2nid(X509_EXTENSION_get_object(ext));
    switch (nid) {
    case NID_netscape_comment:
        if (ASN1_IA5STRING* comment = DecodeExtension(ext, d2i_ASN1_IA5STRING)) {
            m_netscapeComment.assign(reinterpret_cast<const char*>(ASN1_STRING_get0_data(comment)),
                                     static_cast<size_t>(ASN1_STRING_length(comment)));
            ASN1_IA5STRING_free(comment);
        }
        break;
    case NID_subject_key_identifier: {
        const ASN1_OCTET_STRING* data = X509_EXTENSION_get_data(ext);
        if (!data || ASN1_STRING_length(data) <= 0)
            ThrowCryptException(109, L"");
        // The extension value is itself an encoded OCTET STRING, so it is unwrapped once more: a
        // 22-byte value 04 14 followed by 20 bytes gives a 20-byte identifier.
        if (ASN1_OCTET_STRING* id = DecodeExtension(ext, d2i_ASN1_OCTET_STRING)) {
            AssignBytes(m_subjectKeyId, ASN1_STRING_get0_data(id), static_cast<size_t>(ASN1_STRING_length(id)));
            ASN1_OCTET_STRING_free(id);
        }
        break;
    }
    case NID_key_usage:
        if (ASN1_BIT_STRING* bits = DecodeExtension(ext, d2i_ASN1_BIT_STRING)) {
            m_keyUsageCritical = X509_EXTENSION_get_critical(ext) > 0;
            // The position in this table is the bit number in the KeyUsage string, so the order
            // must not change. With bits 0 and 5 set, m_keyUsage becomes KuDigitalSignature |
            // KuKeyCertSign.
            static const int kFlags[] = {KuDigitalSignature, KuNonRepudiation, KuKeyEncipherment,
                                         KuDataEncipherment, KuKeyAgreement,   KuKeyCertSign,
                                         KuCrlSign,          KuEncipherOnly,   KuDecipherOnly};
            for (int bit = 0; bit < 9; ++bit)
                if (ASN1_BIT_STRING_get_bit(bits, bit))
                    m_keyUsage |= kFlags[bit];
            ASN1_BIT_STRING_free(bits);
        }
        break;
    case NID_subject_alt_name:
        m_subjectAltName.Parse(ext);
        break;
    case NID_certificate_policies:
        if (CERTIFICATEPOLICIES* policies = DecodeExtension(ext, d2i_CERTIFICATEPOLICIES)) {
            try {
                for (int i = 0; i < sk_POLICYINFO_num(policies); ++i)
                    m_policies.push_back(OidText(sk_POLICYINFO_value(policies, i)->policyid));
            } catch (...) {
                // Growing the vector or building the text can throw, and the decoded list is a raw
                // pointer that nothing else would free.
                CERTIFICATEPOLICIES_free(policies);
                throw;
            }
            CERTIFICATEPOLICIES_free(policies);
        }
        break;
    case NID_authority_key_identifier:
        if (AUTHORITY_KEYID* akid = DecodeExtension(ext, d2i_AUTHORITY_KEYID)) {
            // The key identifier is optional in this extension; when it is left out,
            // m_authorityKeyId stays empty.
            if (akid->keyid)
                AssignBytes(m_authorityKeyId, ASN1_STRING_get0_data(akid->keyid),
                            static_cast<size_t>(ASN1_STRING_length(akid->keyid)));
            AUTHORITY_KEYID_free(akid);
        }
        break;
    case NID_ext_key_usage:
        if (EXTENDED_KEY_USAGE* eku = DecodeExtension(ext, d2i_EXTENDED_KEY_USAGE)) {
            m_extendedKeyUsageCritical = X509_EXTENSION_get_critical(ext) > 0;
            try {
                // Walks from last to first, so the stored order is reversed: a certificate listing
                // serverAuth, clientAuth yields clientAuth, serverAuth.
                for (int i = sk_ASN1_OBJECT_num(eku) - 1; i >= 0; --i)
                    m_extendedKeyUsage.push_back(OidText(sk_ASN1_OBJECT_value(eku, i)));
            } catch (...) {
                EXTENDED_KEY_USAGE_free(eku);
                throw;
            }
            EXTENDED_KEY_USAGE_free(eku);
        }
        break;
    case NID_info_access:
        if (AUTHORITY_INFO_ACCESS* aia = DecodeExtension(ext, d2i_AUTHORITY_INFO_ACCESS)) {
            for (int i = 0; i < sk_ACCESS_DESCRIPTION_num(aia); ++i) {
                const ACCESS_DESCRIPTION* ad = sk_ACCESS_DESCRIPTION_value(aia, i);
                // The location is a union, and its URI member may be read only when the type is
                // GEN_URI. The loop does not stop at a match, so with several OCSP addresses the
                // last one is kept.
                if (OBJ_obj2nid(ad->method) == NID_ad_OCSP && ad->location->type == GEN_URI) {
                    const ASN1_IA5STRING* uri = ad->location->d.uniformResourceIdentifier;
                    m_ocspUrl.assign(reinterpret_cast<const char*>(ASN1_STRING_get0_data(uri)),
                                     static_cast<size_t>(ASN1_STRING_length(uri)));
                }
            }
            AUTHORITY_INFO_ACCESS_free(aia);
        }
        break;
    case NID_qcStatements: {
        std::vector<QcStatement> statements = QcStatement::ParseExtension(ext);
        // Appends to the list, so statements gathered earlier in the same parse are kept.
        m_qcStatements.insert(m_qcStatements.end(), statements.begin(), statements.end());
        break;
    }
    default:
        break;
    }
}

const X509Name& X509Certificate::GetSubjectName() const
{
    // Builds the name once and returns a reference to the cache, which stays valid only until the
    // object is cleared, imported into, assigned or destroyed. The flag is set last, so a failed
    // attempt is repeated on the next call.
    if (!m_subjectComputed) {
        if (m_x509) {
            const X509_NAME* name = X509_get_subject_name(m_x509);
            if (!name)
                Fail(m_logger, "ParseX509: Parsing subject DN failed.", 109);
            m_subject = X509Name(name);
        } else {
            m_subject.Clear();
        }
        m_subjectComputed = true;
    }
    return m_subject;
}

const X509Name& X509Certificate::GetIssuerName() const
{
    if (!m_issuerComputed) {
        if (m_x509) {
            const X509_NAME* name = X509_get_issuer_name(m_x509);
            if (!name)
                Fail(m_logger, "ParseX509: Parsing issuer DN failed.", 109);
            m_issuer = X509Name(name);
        } else {
            m_issuer.Clear();
        }
        m_issuerComputed = true;
    }
    return m_issuer;
}

namespace {

ByteArray NameDer(const Logger& logger, const X509_NAME* name, const char* failure)
{
    // Even a name without any entries encodes to the two bytes 30 00, so no bytes at all can be
    // treated as a failed encoding.
    ByteArray raw = DerBytes(name, i2d_X509_NAME);
    if (BytesSize(raw) == 0)
        Fail(logger, failure, 109);
    return raw;
}

} // namespace

const ByteArray& X509Certificate::GetSubjectRawData() const
{
    // A cached empty array means there was no certificate, because NameDer throws rather than
    // return one.
    if (!m_subjectRawComputed) {
        m_subjectRaw = m_x509 ? NameDer(m_logger, X509_get_subject_name(m_x509), "ParseX509: Parsing subject raw data failed.")
                              : ByteArray();
        m_subjectRawComputed = true;
    }
    return m_subjectRaw;
}

const ByteArray& X509Certificate::GetIssuerRawData() const
{
    if (!m_issuerRawComputed) {
        m_issuerRaw = m_x509 ? NameDer(m_logger, X509_get_issuer_name(m_x509), "ParseX509: Parsing issuer raw data failed.")
                             : ByteArray();
        m_issuerRawComputed = true;
    }
    return m_issuerRaw;
}

std::wstring X509Certificate::GetSubjectString(unsigned long flags) const
{
    // Fetching the raw data first makes a name that cannot be encoded fail with 109 before it is
    // printed, and fills the raw cache as a side effect.
    if (!m_x509 || GetSubjectRawData().empty())
        return {};
    return X509Name::Print(X509_get_subject_name(m_x509), flags);
}

std::wstring X509Certificate::GetIssuerString(unsigned long flags) const
{
    if (!m_x509 || GetIssuerRawData().empty())
        return {};
    return X509Name::Print(X509_get_issuer_name(m_x509), flags);
}

std::string X509Certificate::GetSerialNumberStringDec() const
{
    if (!m_serial)
        return {};
    char* text = BN_bn2dec(m_serial);
    if (!text)
        Fail(m_logger, "GetSerialNumberStringDec: BN_bn2dec() failed.", 109);
    const std::string result(text);
    // The text comes from OpenSSL's allocator, so it goes back through OPENSSL_free and not free.
    OPENSSL_free(text);
    return result;
}

std::string X509Certificate::GetSerialNumberStringHex() const
{
    if (!m_serial)
        return {};
    // BN_bn2hex writes upper-case digits in pairs, so serial number 10 gives 0A here and 10 in the
    // decimal form.
    char* text = BN_bn2hex(m_serial);
    if (!text)
        Fail(m_logger, "GetSerialNumberStringHex: BN_bn2hex() failed.", 109);
    const std::string result(text);
    OPENSSL_free(text);
    return result;
}

std::string X509Certificate::GetSignatureAlgorithmName() const
{
    // After Clear the NID is 0, for which OpenSSL gives the name "undefined", while the OID getter
    // below returns an empty string.
    const char* name = OBJ_nid2ln(m_signatureNid);
    return name ? name : "";
}

std::string X509Certificate::GetSignatureAlgorithmOid() const
{
    if (m_signatureNid == NID_undef)
        return {};
    const ASN1_OBJECT* obj = OBJ_nid2obj(m_signatureNid);
    return obj ? OidText(obj) : std::string();
}

// Takes the hash name out of OpenSSL's long name for the signature algorithm, or out of the
// parameters for RSA-PSS, whose name does not contain it. An empty result means that no hash could
// be determined. Names cut from the long name are lower case; the RSA-PSS result is OpenSSL's
// short name, such as SHA256, with its case kept.
std::string X509Certificate::GetSignatureHashName() const
{
    std::string name = GetSignatureAlgorithmName();
    std::transform(name.begin(), name.end(), name.begin(),
                   [](char c) { return static_cast<char>(std::tolower(static_cast<unsigned char>(c))); });
    size_t algorithm = name.find("rsaencryption");
    if (algorithm == std::string::npos)
        algorithm = name.find("ecdsa");
    if (algorithm == std::string::npos) {
        if (m_signatureNid != NID_rsassaPss || !m_x509)
            return {};
        const X509_ALGOR* alg = nullptr;
        // Both alg and the parameter read from it are borrowed from m_x509 and are not freed here.
        X509_get0_signature(nullptr, &alg, m_x509);
        const ASN1_OBJECT* obj = nullptr;
        int paramType = 0;
        const void* param = nullptr;
        X509_ALGOR_get0(&obj, &paramType, &param, alg);
        if (paramType != V_ASN1_SEQUENCE || !param)
            return {};
        // A stack wrapper that only lends the parameter to the unpack call. The RSA_PSS_PARAMS it
        // returns is a new object and is freed below.
        ASN1_TYPE wrapped;
        wrapped.type = V_ASN1_SEQUENCE;
        wrapped.value.sequence = const_cast<ASN1_STRING*>(static_cast<const ASN1_STRING*>(param));
        auto* pss = static_cast<RSA_PSS_PARAMS*>(ASN1_TYPE_unpack_sequence(ASN1_ITEM_rptr(RSA_PSS_PARAMS), &wrapped));
        if (!pss) {
            ERR_clear_error();
            return {};
        }
        std::string hash;
        // The field is optional in the parameters; when it is absent, hash stays empty.
        if (pss->hashAlgorithm) {
            const char* sn = OBJ_nid2sn(OBJ_obj2nid(pss->hashAlgorithm->algorithm));
            if (sn)
                hash = sn;
        }
        RSA_PSS_PARAMS_free(pss);
        return hash;
    }
    const size_t with = name.find("with");
    if (with == std::string::npos)
        return {};
    // The hash stands before "with". In sha256withrsaencryption "with" is at 6 and the algorithm
    // at 10; the character at 5 is a digit, so the first 6 characters, sha256, are returned. A
    // separator in front of "with" would be cut off.
    if (with < algorithm && with != 0) {
        size_t end = with;
        if (!IsAlnum(name[with - 1]))
            --end;
        return name.substr(0, end);
    }
    // The hash stands after "with". In ecdsa-with-sha256 "with" is at 6, so start is 10; the
    // hyphen there is skipped and the text from 11, sha256, is returned.
    size_t start = with + 4;
    if (start >= name.size())
        return {};
    if (!IsAlnum(name[start]))
        ++start;
    return name.substr(std::min(start, name.size()));
}

ByteArray X509Certificate::GetThumbprint() const
{
    CryptHash hash(1);
    // The digest covers the complete DER encoding and is calculated anew on every call.
    hash.Update(Export());
    ByteArray digest;
    hash.Final(digest);
    return digest;
}

std::string X509Certificate::GetThumbprintString() const
{
    const ByteArray digest = GetThumbprint();
    return ToHexString(BytesData(digest), BytesSize(digest), 0, nullptr);
}

double X509Certificate::GetSecondsToExpiry() const
{
    // Reads the system clock at the time of the call, so the result is never cached; after Clear
    // m_notAfter is 0.
    return static_cast<double>(m_notAfter - static_cast<CryptTime>(std::time(nullptr)));
}

// Replaces the stored key, or just removes it when key is null. The returned pointer belongs to
// this object and dies with the next SetPrivateKey or Clear. Nothing here tests whether the key
// fits the certificate; CheckPrivateKey does that.
CryptKey* X509Certificate::SetPrivateKey(const CryptKey* key)
{
    delete m_key;
    m_key = nullptr;
    if (key)
        m_key = CryptKey::FromEvpPkey(key->GetEvpPkey());
    return m_key;
}

bool X509Certificate::CheckPrivateKey() const
{
    if (!m_x509 || !m_key || !m_key->GetEvpPkey())
        return false;
    const bool ok = X509_check_private_key(m_x509, m_key->GetEvpPkey()) == 1;
    // A mismatch leaves entries in the OpenSSL queue, and here it is an ordinary answer, so they
    // are removed.
    ERR_clear_error();
    return ok;
}

bool X509Certificate::IsCA() const
{
    // X509_check_ca has several positive codes, among them one for self-signed v1 certificates
    // that have no basic constraints; all of them count as a CA here.
    return m_x509 && X509_check_ca(m_x509) > 0;
}

bool X509Certificate::IsSelfIssued() const
{
    // X509_check_issued compares names and key identifiers but does not verify the signature, so
    // this says self-issued and not self-signed.
    return m_x509 && X509_check_issued(m_x509, m_x509) == X509_V_OK;
}

bool X509Certificate::Equals(const X509Certificate& other) const
{
    // Two empty objects are not equal, because both sides need a certificate.
    return m_x509 && other.m_x509 && X509_cmp(m_x509, other.m_x509) == 0;
}

bool X509Certificate::HasQualifiedQcStatement() const
{
    if (!m_x509) {
        m_logger.Debug(L"HasQualifiedQcStatement - m_pX509 == NULL.");
        return false;
    }
    // Searches the statements ParseExtension collected, using a statement built from the OID alone
    // as the value to find.
    return std::find(m_qcStatements.begin(), m_qcStatements.end(), QcStatement(kQcComplianceOid)) !=
           m_qcStatements.end();
}

bool X509Certificate::HasQcSSCD() const
{
    if (!m_x509) {
        m_logger.Debug(L"HasQcSSCD - m_pX509 == NULL.");
        return false;
    }
    return std::find(m_qcStatements.begin(), m_qcStatements.end(), QcStatement(kQcSscdOid)) != m_qcStatements.end();
}

bool X509Certificate::HasDuoraId() const
{
    return m_x509 && !m_duoraId.empty();
}

bool X509Certificate::IsIssuedByQel() const
{
    // A case-sensitive search through the whole printed issuer, so the text may occur in any of
    // its attributes.
    return m_x509 && GetIssuerString(kNamePrintFlags).find(L"Qel") != std::wstring::npos;
}

bool X509Certificate::IsQelStandardOrPublic() const
{
    if (!IsIssuedByQel())
        return false;
    const std::wstring issuer = GetIssuerString(kNamePrintFlags);
    // Leaving out the first letter lets both Standard and standard match, while Public needs its
    // capital.
    return issuer.find(L"tandard") != std::wstring::npos || issuer.find(L"Public") != std::wstring::npos;
}

// Picks the category of this certificate by the first test that fits and then checks other against
// it. The order matters: a qualified certificate with a Duora ID would also pass the plain
// qualified test, so the combination has to come first.
bool X509Certificate::SameCategory(const X509Certificate& other) const
{
    const bool qualified = HasQualifiedQcStatement();
    const bool otherQualified = other.HasQualifiedQcStatement();
    if (HasDuoraId() && qualified)
        return other.HasDuoraId() && otherQualified;
    if (qualified)
        return otherQualified;
    if (HasDuoraId())
        return other.HasDuoraId() && !otherQualified;
    if (IsQelStandardOrPublic())
        return other.IsQelStandardOrPublic();
    // Reached when this certificate is unqualified, has no Duora ID and fails the issuer test;
    // other then only has to lack the ID and the qualified statement.
    return !other.HasDuoraId() && !otherQualified;
}

// An empty certificate on either side, or an unknown mode, gives false and does not throw.
bool X509Certificate::Compare(int mode, const X509Certificate& other) const
{
    if (!m_x509 || !other.m_x509)
        return false;
    switch (mode) {
    case 0:
        // X509_NAME_cmp works on a canonical form, so names that differ only in letter case or
        // extra spaces count as equal.
        return X509_NAME_cmp(X509_get_subject_name(m_x509), X509_get_subject_name(other.m_x509)) == 0;
    case 1:
        return X509_NAME_cmp(X509_get_issuer_name(m_x509), X509_get_issuer_name(other.m_x509)) == 0;
    case 2:
        // Serial numbers are unique only within one issuer, so the issuer has to match as well.
        return ASN1_INTEGER_cmp(X509_get0_serialNumber(m_x509), X509_get0_serialNumber(other.m_x509)) == 0 &&
               X509_NAME_cmp(X509_get_issuer_name(m_x509), X509_get_issuer_name(other.m_x509)) == 0;
    case 3:
        return SameCategory(other);
    case 4:
        // Both sides must have an ID; otherwise two certificates without one would match through
        // their equal empty values.
        return HasDuoraId() && other.HasDuoraId() && m_duoraId == other.m_duoraId;
    default:
        return false;
    }
}

} // namespace QelCrypt2Lib
