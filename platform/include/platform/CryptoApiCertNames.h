// Names of certificates as texts, as CryptoAPI writes them. Narrow texts
// are UTF-8, wide texts UTF-16 (WCHAR). Each function returns the number
// of characters written or needed, the terminating zero included (1 for an
// empty text); with a buffer too small the text is cut and terminated.
#pragma once

#include "platform/CryptoApiCertContext.h"
#include "platform/CryptoApiTypes.h"

namespace qelwin {

constexpr DWORD CERT_SIMPLE_NAME_STR = 1;
constexpr DWORD CERT_OID_NAME_STR = 2;
constexpr DWORD CERT_X500_NAME_STR = 3;
constexpr DWORD CERT_NAME_STR_REVERSE_FLAG = 0x02000000;

constexpr DWORD CERT_NAME_EMAIL_TYPE = 1;
constexpr DWORD CERT_NAME_RDN_TYPE = 2;
constexpr DWORD CERT_NAME_ATTR_TYPE = 3;
constexpr DWORD CERT_NAME_SIMPLE_DISPLAY_TYPE = 4;
constexpr DWORD CERT_NAME_FRIENDLY_DISPLAY_TYPE = 5;
constexpr DWORD CERT_NAME_ISSUER_FLAG = 0x1;

// An attribute value (as X509_NAME decodes it) as text: strings as text,
// other values as upper-case hexadecimal of their bytes.
DWORD CertRDNValueToStrA(DWORD valueType, const CERT_RDN_VALUE_BLOB* value, char* text, DWORD textLength);

// The name in the X.500 form ("CN=Jan Novak, O=Qel, C=CZ": known keys, else
// "OID." and the OID; values quoted when they hold a separator, a quote, a
// line end or outer blanks, quotes doubled), the OID form (every key an
// OID), or the simple form (values only). Attributes of one RDN are joined
// by " + ".
DWORD CertNameToStrA(DWORD encoding, const CERT_NAME_BLOB* name, DWORD strType, char* text, DWORD textLength);
DWORD CertNameToStrW(DWORD encoding, const CERT_NAME_BLOB* name, DWORD strType, WCHAR* text, DWORD textLength);

// The subject's (or with CERT_NAME_ISSUER_FLAG the issuer's) name: e-mail
// (the first RFC 822 alternative name, else the e-mail attribute), RDN
// (CertNameToStr with the type in `typePara`), attribute (the first
// attribute of the OID in `typePara`), simple or friendly display (the
// first common name, organisational unit, organisation or e-mail attribute,
// else the first RFC 822 alternative name).
DWORD CertGetNameStringA(PCCERT_CONTEXT context, DWORD type, DWORD flags, const void* typePara, char* text,
                         DWORD textLength);
DWORD CertGetNameStringW(PCCERT_CONTEXT context, DWORD type, DWORD flags, const void* typePara, WCHAR* text,
                         DWORD textLength);

} // namespace qelwin
