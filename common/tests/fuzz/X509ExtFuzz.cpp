// Feeds outside DER to the extension decoders and printers: the first byte
// picks the extension, the rest is its value.
#include <cstdint>
#include <cstdlib>

#include <openssl/asn1.h>
#include <openssl/bio.h>
#include <openssl/err.h>
#include <openssl/objects.h>
#include <openssl/x509v3.h>

#include "common/QelX509Ext.h"

namespace {

const char* const kExtensions[] = {
    "1.3.6.1.5.5.7.1.3",     // qcStatements
    "1.3.6.1.4.1.58213.4.3", // Duora ID
    "1.3.36.8.3.13",         // Common PKI CertHash
    "2.5.29.60",             // expired certificates on CRL
    "1.3.6.1.4.1.58213.4.7", // certificate interconnection
    "1.3.6.1.4.1.58213.5",   // Qel statements
    "1.3.6.1.4.1.58213.4.5", // mobile signature
    "2.5.29.17",             // subjectAltName
};

bool Prepare()
{
    QEL_OpenSSL_Crypto_Startup();
    return QEL_X509Ext_AddAll() == 0;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static const bool ready = Prepare();
    if (!ready)
        std::abort();
    if (size < 1 || size > 65536)
        return 0;
    ASN1_OBJECT* oid = OBJ_txt2obj(kExtensions[data[0] % (sizeof kExtensions / sizeof kExtensions[0])], 1);
    ASN1_OCTET_STRING* value = ASN1_OCTET_STRING_new();
    if (oid && value && ASN1_OCTET_STRING_set(value, data + 1, static_cast<int>(size - 1))) {
        X509_EXTENSION* extension = X509_EXTENSION_create_by_OBJ(nullptr, oid, 0, value);
        if (extension) {
            BIO* out = BIO_new(BIO_s_null());
            QEL_X509V3_EXT_print(out, extension, X509V3_EXT_DEFAULT, 4);
            BIO_free(out);
            std::free(QEL_X509Ext_QelDuoraId_GetData(extension));
            char* id = nullptr;
            char* product = nullptr;
            if (QEL_X509Ext_QelCertInterconnection_GetData(extension, &id, nullptr, nullptr, &product) == 0) {
                std::free(id);
                std::free(product);
            }
            X509_EXTENSION_free(extension);
        }
    }
    ASN1_OCTET_STRING_free(value);
    ASN1_OBJECT_free(oid);
    ERR_clear_error();
    return 0;
}
