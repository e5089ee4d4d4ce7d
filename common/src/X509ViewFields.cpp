#include "common/X509ViewFields.h"

#include "common/DerBytes.h"
#include "common/DottedOid.h"
#include "common/QelTsResp.h"

#include <openssl/err.h>
#include <openssl/x509v3.h>

#include <utility>

namespace qelstd {

void X509ViewFields::Reset()
{
    *this = X509ViewFields();
}

int X509ViewFields::Read(const X509* cert)
{
    Reset();
    version = static_cast<int>(X509_get_version(cert));
    notBefore = Asn1TimeToTime(X509_get0_notBefore(cert));
    notAfter = Asn1TimeToTime(X509_get0_notAfter(cert));
    if (notBefore == -1 || notAfter == -1)
        return 111;
    serial.reset(ASN1_INTEGER_to_BN(X509_get0_serialNumber(cert), nullptr));
    if (!serial)
        return 111;
    signatureAlgorithm = X509_get_signature_nid(cert);
    if (signatureAlgorithm == NID_undef)
        return 109;
    subjectDer = NameDer(X509_get_subject_name(cert));
    issuerDer = NameDer(X509_get_issuer_name(cert));
    if (subjectDer.empty() || issuerDer.empty())
        return 111;
    int critical = 0;
    if (auto* skid = static_cast<ASN1_OCTET_STRING*>(
            X509_get_ext_d2i(cert, NID_subject_key_identifier, &critical, nullptr))) {
        subjectKeyId = StringBytes(skid);
        ASN1_OCTET_STRING_free(skid);
    }
    if (auto* akid = static_cast<AUTHORITY_KEYID*>(
            X509_get_ext_d2i(cert, NID_authority_key_identifier, &critical, nullptr))) {
        authorityKeyId = StringBytes(akid->keyid);
        AUTHORITY_KEYID_free(akid);
    }
    if (auto* eku = static_cast<EXTENDED_KEY_USAGE*>(X509_get_ext_d2i(cert, NID_ext_key_usage, &critical, nullptr))) {
        for (int i = 0; i < sk_ASN1_OBJECT_num(eku); ++i) {
            std::string text = DottedOid(sk_ASN1_OBJECT_value(eku, i));
            if (!text.empty())
                extendedKeyUsages.push_back(std::move(text));
        }
        EXTENDED_KEY_USAGE_free(eku);
    }
    ERR_clear_error();
    return 0;
}

} // namespace qelstd
