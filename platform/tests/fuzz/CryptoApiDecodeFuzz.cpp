// CryptDecodeObject of every structure type, and the name texts and the
// certificate context built on it. An input is one byte choosing the type,
// then the DER.
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "platform/CryptoApiCertContext.h"
#include "platform/CryptoApiCertNames.h"
#include "platform/CryptoApiDecode.h"

using namespace qelwin;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 1)
        return 0;
    static const LPCSTR kTypes[] = {X509_CERT_TO_BE_SIGNED, X509_NAME_VALUE, X509_NAME, X509_ALTERNATE_NAME,
                                    PKCS_UTC_TIME, RSA_CSP_PUBLICKEYBLOB, X509_OCTET_STRING, X509_CHOICE_OF_TIME,
                                    X509_AUTHORITY_KEY_ID2, X509_SEQUENCE_OF_ANY, szOID_SUBJECT_ALT_NAME2};
    const LPCSTR type = kTypes[data[0] % (sizeof kTypes / sizeof kTypes[0])];
    const BYTE* der = data + 1;
    const auto length = static_cast<DWORD>(size - 1);
    DWORD needed = 0;
    if (CryptDecodeObject(kSignerEncoding, type, der, length, 0, nullptr, &needed)) {
        std::vector<uint64_t> out((needed + 7) / 8);
        DWORD room = needed;
        if (!CryptDecodeObject(kSignerEncoding, type, der, length, 0, out.data(), &room) || room != needed)
            std::abort();
    }
    if (type == X509_NAME) {
        const CERT_NAME_BLOB name{length, const_cast<BYTE*>(der)};
        char text[64];
        CertNameToStrA(kSignerEncoding, &name, CERT_X500_NAME_STR, text, sizeof text);
        WCHAR wide[64];
        CertNameToStrW(kSignerEncoding, &name, CERT_SIMPLE_NAME_STR, wide, 64);
    }
    if (data[0] == 0xFF) {
        PCCERT_CONTEXT cert = CertCreateCertificateContext(kSignerEncoding, der, length);
        if (cert != nullptr) {
            char text[64];
            CertGetNameStringA(cert, CERT_NAME_SIMPLE_DISPLAY_TYPE, 0, nullptr, text, sizeof text);
            CertGetNameStringA(cert, CERT_NAME_EMAIL_TYPE, CERT_NAME_ISSUER_FLAG, nullptr, text, sizeof text);
            CertFreeCertificateContext(cert);
        }
    }
    return 0;
}
