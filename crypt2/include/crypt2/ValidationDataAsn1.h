// The ASN.1 items of the CAdES validation-data attributes: complete
// certificate and revocation references, certificate and revocation values.
#pragma once

#include <common/QelCadesAsn1.h>

#include <openssl/asn1t.h>
#include <openssl/ocsp.h>
#include <openssl/x509.h>

namespace QelCrypt2Lib {

// OtherHash ::= CHOICE { sha1Hash OCTET STRING, otherHash OtherHashAlgAndValue }
struct ESI_OTHER_HASH {
    int type; // 0 sha1Hash, 1 otherHash
    union {
        ASN1_OCTET_STRING* sha1Hash;
        QEL_ESI_OTHER_HASH_ALG_AND_VALUE* otherHash;
    } d;
};

struct ESI_OTHER_CERT_ID {
    ESI_OTHER_HASH* otherCertHash;
    QEL_ESS_ISSUER_SERIAL* issuerSerial;
};

struct ESI_CRL_IDENTIFIER {
    X509_NAME* crlIssuer;
    ASN1_TIME* crlIssuedTime;
    ASN1_INTEGER* crlNumber;
};

struct ESI_CRL_VALIDATED_ID {
    ESI_OTHER_HASH* crlHash;
    ESI_CRL_IDENTIFIER* crlIdentifier;
};

// ResponderID ::= CHOICE { byName [1] Name, byKey [2] KeyHash }
struct ESI_RESPONDER_ID {
    int type; // 0 byName, 1 byKey
    union {
        X509_NAME* byName;
        ASN1_OCTET_STRING* byKey;
    } d;
};

struct ESI_OCSP_IDENTIFIER {
    ESI_RESPONDER_ID* ocspReponderId;
    ASN1_GENERALIZEDTIME* producedAt;
};

struct ESI_OCSP_RESPONSES_ID {
    ESI_OCSP_IDENTIFIER* ocspIdentifier;
    ESI_OTHER_HASH* ocspRepHash;
};

struct ESI_OTHER_REV_REFS {
    ASN1_OBJECT* otherRevRefType;
    ASN1_TYPE* otherRevRefs;
};

using ESI_OTHER_REV_VALS = ESI_OTHER_REV_REFS;

DEFINE_STACK_OF(ESI_OTHER_CERT_ID)
DEFINE_STACK_OF(ESI_CRL_VALIDATED_ID)
DEFINE_STACK_OF(ESI_OCSP_RESPONSES_ID)

struct ESI_CRL_LIST_ID {
    STACK_OF(ESI_CRL_VALIDATED_ID) * crls;
};

struct ESI_OCSP_LIST_ID {
    STACK_OF(ESI_OCSP_RESPONSES_ID) * ocspResponses;
};

struct ESI_CRL_OCSP_REF {
    ESI_CRL_LIST_ID* crlIds;
    ESI_OCSP_LIST_ID* ocspIds;
    ESI_OTHER_REV_REFS* otherRev;
};

DEFINE_STACK_OF(OCSP_BASICRESP)

struct ESI_REVOCATION_VALUES {
    STACK_OF(X509_CRL) * crlVals;
    STACK_OF(OCSP_BASICRESP) * ocspVals;
    ESI_OTHER_REV_VALS* otherRevVals;
};

DEFINE_STACK_OF(ESI_CRL_OCSP_REF)

DECLARE_ASN1_ITEM(ESI_OTHER_HASH)
DECLARE_ASN1_ITEM(ESI_OTHER_CERT_ID)
DECLARE_ASN1_ITEM(ESI_COMPLETE_CERTIFICATE_REFS) // SEQUENCE OF ESI_OTHER_CERT_ID
DECLARE_ASN1_ITEM(ESI_CRL_IDENTIFIER)
DECLARE_ASN1_ITEM(ESI_CRL_VALIDATED_ID)
DECLARE_ASN1_ITEM(ESI_CRL_LIST_ID)
DECLARE_ASN1_ITEM(ESI_RESPONDER_ID)
DECLARE_ASN1_ITEM(ESI_OCSP_IDENTIFIER)
DECLARE_ASN1_ITEM(ESI_OCSP_RESPONSES_ID)
DECLARE_ASN1_ITEM(ESI_OCSP_LIST_ID)
DECLARE_ASN1_ITEM(ESI_OTHER_REV_REFS)
DECLARE_ASN1_ITEM(ESI_CRL_OCSP_REF)
DECLARE_ASN1_ITEM(ESI_COMPLETE_REVOCATION_REFS) // SEQUENCE OF ESI_CRL_OCSP_REF
DECLARE_ASN1_ITEM(ESI_CERTIFICATE_VALUES)       // SEQUENCE OF Certificate
DECLARE_ASN1_ITEM(ESI_REVOCATION_VALUES)

// Frees any structure of these items (or of OpenSSL's) by its item.
template <typename T>
struct Asn1ItemFree {
    const ASN1_ITEM* item;
    void operator()(T* value) const { ASN1_item_free(reinterpret_cast<ASN1_VALUE*>(value), item); }
};

} // namespace QelCrypt2Lib
