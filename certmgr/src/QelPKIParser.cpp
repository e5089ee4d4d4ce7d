/*
 * Decodes a DER certificate with OpenSSL and copies its fields into info_ for callers to read. The
 * constructor runs Parse, which works through the certificate with the helpers in the unnamed
 * namespace. A mandatory field that cannot be read raises parser error 107, while a missing
 * optional extension leaves the cleared value of its field. OpenSSL results that need freeing are
 * held in Owned, so an exception midway releases them.
 */
#include "certmgr/QelPKIParser.h"

#include <cstdlib>
#include <memory>
#include <stdexcept>

#include <openssl/asn1.h>
#include <openssl/bn.h>
#include <openssl/x509v3.h>

#include "certmgr/TextConversions.h"
#include "common/DottedOid.h"
#include "common/QelX509Ext.h"

namespace QelPKIParser {
namespace {

// The free function is a template argument, so the deleter carries no state of its own. unique_ptr
// does not call it for a null pointer.
template <typename T, void (*Free)(T*)>
struct Deleter {
    void operator()(T* object) const { Free(object); }
};
template <typename T, void (*Free)(T*)>
using Owned = std::unique_ptr<T, Deleter<T, Free>>;

// Text from malloc and memory from OpenSSL have to go back to their own allocators. OPENSSL_free
// is a macro and cannot be a template argument, hence the wrappers.
void FreeText(char* text) { std::free(text); }
void FreeOpenSslText(char* text) { OPENSSL_free(text); }
void FreeOpenSslBytes(unsigned char* bytes) { OPENSSL_free(bytes); }
// Frees the usages together with the list; freeing the stack alone would leave its elements
// behind.
void FreeEku(EXTENDED_KEY_USAGE* list) { sk_ASN1_OBJECT_pop_free(list, ASN1_OBJECT_free); }

qelstd::QelArray<unsigned char> Bytes(const ASN1_STRING* string)
{
    return qelstd::QelArray<unsigned char>(ASN1_STRING_get0_data(string), static_cast<size_t>(ASN1_STRING_length(string)));
}

std::wstring PrintedName(X509_NAME* name)
{
    Owned<char, FreeText> text(QEL_X509Name_Print(name, "UTF-8", 0));
    if (!text)
        RaiseParserError(107);
    return QelCertMgrc::MultiByte2WideChar(text.get(), "UTF-8");
}

qelstd::QelArray<unsigned char> NameDer(X509_NAME* name, int minimum)
{
    unsigned char* der = nullptr;
    // With der null, OpenSSL allocates the buffer itself, and a negative length means failure.
    // Even an empty name encodes to two bytes, 30 00.
    int length = i2d_X509_NAME(name, &der);
    // Ownership is taken before the length check, so the throw below frees the buffer too.
    Owned<unsigned char, FreeOpenSslBytes> owned(der);
    if (length < minimum)
        RaiseParserError(107);
    return qelstd::QelArray<unsigned char>(der, static_cast<size_t>(length));
}

// The result belongs to the certificate and must not be freed; it is null when the extension is
// absent. The 1 makes OBJ_txt2obj accept dotted numbers only, not names.
X509_EXTENSION* ExtensionByOid(X509* certificate, const char* oid)
{
    Owned<ASN1_OBJECT, ASN1_OBJECT_free> object(OBJ_txt2obj(oid, 1));
    int index = object ? X509_get_ext_by_OBJ(certificate, object.get(), -1) : -1;
    return index >= 0 ? X509_get_ext(certificate, index) : nullptr;
}

void ReadValidity(const ASN1_TIME* time, int64_t& unixTime, int64_t& fileTime)
{
    // A certificate may store a UTCTime with a two-digit year; after this conversion the year has
    // four digits, as the text functions expect.
    Owned<ASN1_GENERALIZEDTIME, ASN1_GENERALIZEDTIME_free> general(ASN1_TIME_to_generalizedtime(time, nullptr));
    if (!general)
        RaiseParserError(107);
    // Built from pointer and length, since ASN.1 string data need not end in a zero byte.
    std::string text(reinterpret_cast<const char*>(ASN1_STRING_get0_data(general.get())),
                     static_cast<size_t>(ASN1_STRING_length(general.get())));
    unixTime = GeneralizedTimeToUnixTime(text.c_str());
    fileTime = GeneralizedTimeToFileTime(text.c_str());
}

} // namespace

void CertInfo::Clear() { *this = CertInfo(); }

Certificate::Certificate(const qelstd::QelArray<unsigned char>& der)
{
    info_.Clear();
    Parse(der);
}

Certificate::~Certificate() { info_.Clear(); }

void Certificate::Parse(const qelstd::QelArray<unsigned char>& der)
{
    if (der.empty())
        throw std::out_of_range("empty certificate");
    X509* decoded = nullptr;
    if (QEL_X509Cer_DER2PEM(der.data(), static_cast<long>(der.size()), nullptr, &decoded) != 0 || !decoded)
        RaiseParserError(107);
    Owned<X509, X509_free> certificate(decoded);
    X509* x = certificate.get();

    // The encoded number is zero-based: a v3 certificate gives 2.
    info_.Version = static_cast<int>(X509_get_version(x));

    // A failure of either conversion ends as a null serialText, so one check covers both. The hex
    // text has whole bytes: 15 becomes "0F".
    Owned<BIGNUM, BN_free> serial(ASN1_INTEGER_to_BN(X509_get0_serialNumber(x), nullptr));
    Owned<char, FreeOpenSslText> serialText(serial ? BN_bn2hex(serial.get()) : nullptr);
    if (!serialText)
        RaiseParserError(107);
    info_.SerialNumber = serialText.get();

    info_.Issuer = PrintedName(X509_get_issuer_name(x));
    info_.IssuerDer = NameDer(X509_get_issuer_name(x), 0);
    info_.SubjectDer = NameDer(X509_get_subject_name(x), 1);
    info_.Subject = PrintedName(X509_get_subject_name(x));

    Owned<AUTHORITY_KEYID, AUTHORITY_KEYID_free> authority(
        static_cast<AUTHORITY_KEYID*>(X509_get_ext_d2i(x, NID_authority_key_identifier, nullptr, nullptr)));
    // The key identifier is optional inside the extension, which may name the issuer and serial
    // number instead.
    if (authority && authority->keyid)
        info_.AuthorityKeyId = Bytes(authority->keyid);
    int subjectKeyIndex = X509_get_ext_by_NID(x, NID_subject_key_identifier, -1);
    if (subjectKeyIndex >= 0) {
        Owned<ASN1_OCTET_STRING, ASN1_OCTET_STRING_free> id(static_cast<ASN1_OCTET_STRING*>(ASN1_item_unpack(
            X509_EXTENSION_get_data(X509_get_ext(x, subjectKeyIndex)), ASN1_ITEM_rptr(ASN1_OCTET_STRING))));
        if (id)
            info_.SubjectKeyId = Bytes(id.get());
    }

    ReadValidity(X509_get0_notBefore(x), info_.NotBefore, info_.NotBeforeFileTime);
    ReadValidity(X509_get0_notAfter(x), info_.NotAfter, info_.NotAfterFileTime);

    Owned<ASN1_BIT_STRING, ASN1_BIT_STRING_free> usage(
        static_cast<ASN1_BIT_STRING*>(X509_get_ext_d2i(x, NID_key_usage, nullptr, nullptr)));
    if (usage && ASN1_STRING_length(usage.get()) >= 1) {
        const unsigned char* bits = ASN1_STRING_get0_data(usage.get());
        info_.KeyUsage = bits[0];
        // The first byte stays in the low half: bytes 08 80 (key agreement, decipher only) give
        // 0x8008, and the single byte 06 gives 0x0006.
        if (ASN1_STRING_length(usage.get()) >= 2)
            info_.KeyUsage = static_cast<uint16_t>(bits[0] | bits[1] << 8);
    }

    Owned<EXTENDED_KEY_USAGE, FreeEku> extendedUsage(
        static_cast<EXTENDED_KEY_USAGE*>(X509_get_ext_d2i(x, NID_ext_key_usage, nullptr, nullptr)));
    // Counts down, so usages A, B, C are stored as C, B, A; without the extension i starts at -1
    // and the loop is skipped.
    for (int i = extendedUsage ? sk_ASN1_OBJECT_num(extendedUsage.get()) - 1 : -1; i >= 0; --i) {
        // The whole text: one cut short could read as another usage.
        RDNAttr attribute;
        attribute.Oid = qelstd::WholeDottedOid(sk_ASN1_OBJECT_value(extendedUsage.get(), i));
        info_.ExtendedKeyUsage.push_back(attribute);
    }

    ASN1_OBJECT* algorithm = nullptr;
    X509_PUBKEY_get0_param(&algorithm, nullptr, nullptr, nullptr, X509_get_X509_PUBKEY(x));
    info_.PublicKeyAlgorithm = algorithm ? OBJ_obj2nid(algorithm) : 0;
    // Key and algorithm are borrowed from the certificate and not freed. A key OpenSSL cannot
    // decode gives 0 bits rather than an error.
    EVP_PKEY* key = X509_get0_pubkey(x);
    info_.PublicKeyBits = key ? EVP_PKEY_bits(key) : 0;

    int altNameIndex = X509_get_ext_by_NID(x, NID_subject_alt_name, -1);
    if (altNameIndex >= 0) {
        char** names =
            QEL_X509Ext_SubjectAltName_GetData(X509_get_ext(x, altNameIndex), GEN_OTHERNAME, "1.3.6.1.4.1.11801.2.1");
        if (names) {
            if (names[0])
                info_.BrelId = names[0];
            // The array ends with a null entry; only the first name is kept, but each string and
            // then the array has to be freed.
            for (char** p = names; *p; ++p)
                std::free(*p);
            std::free(names);
        }
    }

    if (X509_EXTENSION* duora = ExtensionByOid(x, "1.3.6.1.4.1.58213.4.3")) {
        Owned<char, FreeText> id(QEL_X509Ext_QelDuoraId_GetData(duora));
        if (id)
            info_.DuoraId = id.get();
    }
    if (X509_EXTENSION* link = ExtensionByOid(x, "1.3.6.1.4.1.58213.4.7")) {
        char* id = nullptr;
        if (QEL_X509Ext_QelCertInterconnection_GetData(link, &id, nullptr, nullptr, nullptr) == 0 && id)
            info_.CertInterconnection = id;
        // Freed whatever the call returned, as it may have set id before failing; free accepts
        // null.
        std::free(id);
    }

    info_.HasQcStatements = X509_get_ext_by_NID(x, NID_qcStatements, -1) >= 0;
    // X509_check_ca has several nonzero answers, so a self-signed v1 certificate without basic
    // constraints also counts as a CA.
    info_.IsCA = X509_check_ca(x) != 0;
    info_.Der = der;
}

} // namespace QelPKIParser
