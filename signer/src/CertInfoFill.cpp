// Filling the certificate record from an encoded certificate (OpenSSL).
#include <openssl/evp.h>
#include <openssl/objects.h>
#include <openssl/pem.h>
#include <openssl/x509.h>
#include <openssl/x509v3.h>

#include <memory>

#include "platform/TextConv.h"
#include "signer/Base64Transform.h"
#include "signer/TCertInfo.h"
#include "signer/TUtil.h"

namespace {

std::string OidText(const ASN1_OBJECT* object) {
    char text[128];
    int length = OBJ_obj2txt(text, sizeof text, object, 1);
    return length > 0 && static_cast<size_t>(length) < sizeof text ? std::string(text) : std::string();
}

std::string StringText(const ASN1_STRING* value) {
    unsigned char* utf8 = nullptr;
    int length = ASN1_STRING_to_UTF8(&utf8, value);
    if (length < 0)
        return {};
    std::string out(reinterpret_cast<char*>(utf8), static_cast<size_t>(length));
    OPENSSL_free(utf8);
    return out;
}

std::vector<TRDNAttr> NameAttributes(const X509_NAME* name) {
    std::vector<TRDNAttr> out;
    for (int i = 0; i < X509_NAME_entry_count(name); ++i) {
        const X509_NAME_ENTRY* entry = X509_NAME_get_entry(name, i);
        out.push_back({OidText(X509_NAME_ENTRY_get_object(entry)), StringText(X509_NAME_ENTRY_get_data(entry))});
    }
    return out;
}

std::string NameText(const X509_NAME* name) {
    std::unique_ptr<BIO, decltype(&BIO_free)> bio(BIO_new(BIO_s_mem()), BIO_free);
    X509_NAME_print_ex(bio.get(), name, 0, XN_FLAG_RFC2253 & ~ASN1_STRFLGS_ESC_MSB);
    char* data = nullptr;
    long length = BIO_get_mem_data(bio.get(), &data);
    return std::string(data, static_cast<size_t>(length));
}

// The simple display name: the common name, else the last attribute.
std::string SimpleName(const std::vector<TRDNAttr>& attributes) {
    for (const TRDNAttr& a : attributes)
        if (a.oid == "2.5.4.3")
            return a.value;
    return attributes.empty() ? std::string() : attributes.back().value;
}

std::vector<TRDNAttr> AltNames(X509* cert) {
    std::vector<TRDNAttr> out;
    auto* names = static_cast<GENERAL_NAMES*>(X509_get_ext_d2i(cert, NID_subject_alt_name, nullptr, nullptr));
    if (names == nullptr)
        return out;
    for (int i = 0; i < sk_GENERAL_NAME_num(names); ++i) {
        const GENERAL_NAME* name = sk_GENERAL_NAME_value(names, i);
        switch (name->type) {
        case GEN_OTHERNAME: {
            const ASN1_TYPE* value = name->d.otherName->value;
            std::string text;
            if (value->type == V_ASN1_UTF8STRING || value->type == V_ASN1_IA5STRING ||
                value->type == V_ASN1_PRINTABLESTRING || value->type == V_ASN1_BMPSTRING)
                text = StringText(value->value.asn1_string);
            out.push_back({OidText(name->d.otherName->type_id), text});
            break;
        }
        case GEN_EMAIL: out.push_back({"1.2.840.113549.1.9.1", StringText(name->d.rfc822Name)}); break;
        case GEN_DNS: out.push_back({"2.5.29.17.2", StringText(name->d.dNSName)}); break;
        case GEN_DIRNAME:
            for (const TRDNAttr& a : NameAttributes(name->d.directoryName))
                out.push_back(a);
            break;
        default: break;
        }
    }
    GENERAL_NAMES_free(names);
    return out;
}

uint64_t FileTimeOf(const ASN1_TIME* time) {
    struct tm parts {};
    if (ASN1_TIME_to_tm(time, &parts) != 1)
        return 0;
    int64_t seconds = static_cast<int64_t>(timegm(&parts));
    return static_cast<uint64_t>(seconds * 10000000LL + 116444736000000000LL);
}

} // namespace

bool CertInfoFromDer(const std::vector<uint8_t>& der, TCertInfo& info) {
    info.Clear();
    const unsigned char* p = der.data();
    std::unique_ptr<X509, decltype(&X509_free)> cert(d2i_X509(nullptr, &p, static_cast<long>(der.size())), X509_free);
    if (!cert || p != der.data() + der.size())
        return false;
    X509* x = cert.get();
    info.der = der;
    info.subjectRdns = NameAttributes(X509_get_subject_name(x));
    info.issuerRdns = NameAttributes(X509_get_issuer_name(x));
    info.subjectDn = NameText(X509_get_subject_name(x));
    info.issuerDn = NameText(X509_get_issuer_name(x));
    info.subjectName = SimpleName(info.subjectRdns);
    info.issuerName = SimpleName(info.issuerRdns);
    info.subjectNameW = TUtil::MultiByteToWide(info.subjectName, 0);
    info.subjectDnW = TUtil::MultiByteToWide(info.subjectDn, 0);
    unsigned char* nameDer = nullptr;
    int nameLength = i2d_X509_NAME(X509_get_subject_name(x), &nameDer);
    if (nameLength > 0)
        info.subjectNameDer.assign(nameDer, nameDer + nameLength);
    OPENSSL_free(nameDer);

    const ASN1_INTEGER* serial = X509_get0_serialNumber(x);
    info.serialHex = TUtil::BinToHexUpper(serial->data, static_cast<size_t>(serial->length), false);
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned digestLength = 0;
    X509_digest(x, EVP_sha1(), digest, &digestLength);
    info.thumbprintHex = TUtil::BinToHex(digest, digestLength, 2, " ");
    for (char& c : info.thumbprintHex)
        c = static_cast<char>(toupper(static_cast<unsigned char>(c)));

    info.version = static_cast<uint32_t>(X509_get_version(x));
    info.notBefore = FileTimeOf(X509_get0_notBefore(x));
    info.notAfter = FileTimeOf(X509_get0_notAfter(x));
    uint32_t usage = X509_get_key_usage(x);
    info.keyUsage = usage == UINT32_MAX ? 0 : usage & 0xFFFF;

    uint32_t size = 0;
    Base64Transform(5, der.data(), static_cast<uint32_t>(der.size()), nullptr, &size);
    std::vector<uint8_t> text(size);
    if (Base64Transform(5, der.data(), static_cast<uint32_t>(der.size()), text.data(), &size) != nullptr)
        info.base64 = reinterpret_cast<const char*>(text.data());
    info.pem = "-----BEGIN CERTIFICATE-----\n" + info.base64 + "-----END CERTIFICATE-----\n";

    const X509_ALGOR* algorithm = nullptr;
    X509_get0_signature(nullptr, &algorithm, x);
    const ASN1_OBJECT* algorithmOid = nullptr;
    X509_ALGOR_get0(&algorithmOid, nullptr, nullptr, algorithm);
    info.signatureAlgorithmOid = OidText(algorithmOid);
    info.signatureAlgorithmName = OBJ_nid2ln(OBJ_obj2nid(algorithmOid)) ? OBJ_nid2ln(OBJ_obj2nid(algorithmOid)) : "";

    EVP_PKEY* publicKey = X509_get0_pubkey(x);
    info.publicKeyBits = publicKey != nullptr ? static_cast<uint32_t>(EVP_PKEY_get_bits(publicKey)) : 0;
    if (const ASN1_OCTET_STRING* skid = X509_get0_subject_key_id(x))
        info.subjectKeyId.assign(skid->data, skid->data + skid->length);
    if (const ASN1_OCTET_STRING* akid = X509_get0_authority_key_id(x))
        info.authorityKeyId.assign(akid->data, akid->data + akid->length);

    info.altNames = AltNames(x);
    info.userId = UserIdOf(info.altNames, info.subjectRdns);
    return true;
}

bool CertInfoFromPem(const std::string& pem, TCertInfo& info) {
    info.Clear();
    uint32_t size = 0;
    const auto* data = reinterpret_cast<const uint8_t*>(pem.data());
    Base64Transform(10, data, static_cast<uint32_t>(pem.size()), nullptr, &size);
    if (size == 0)
        return false;
    std::vector<uint8_t> der(size + 1, 0);
    uint32_t room = size + 1;
    if (Base64Transform(6, data, static_cast<uint32_t>(pem.size()), der.data(), &room) == nullptr)
        return false;
    der.resize(room);
    return CertInfoFromDer(der, info);
}
