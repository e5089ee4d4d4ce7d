// Certificate bytes through the parser, and the certificate helpers it
// stands on: the extension decoders, name printing, DER/PEM conversion and
// the self-signature check.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <stdexcept>
#include <string>

#include <openssl/x509v3.h>

#include "certmgr/QelPKIParser.h"
#include "certmgr/SelfSignature.h"
#include "common/QelHelpers.h"
#include "common/QelX509Ext.h"

namespace {

// Frees a list that ends in a null pointer, the strings first and then the array that holds them.
// A null list is accepted: the loop stops at once and free ignores null.
void FreeAll(char** items)
{
    for (char** p = items; p && *p; ++p)
        std::free(*p);
    std::free(items);
}

// Gives each decoder every extension whatever its kind, so a decoder also meets content meant for
// another.
void Helpers(X509* certificate)
{
    for (int i = 0; i < X509_get_ext_count(certificate); ++i) {
        X509_EXTENSION* extension = X509_get_ext(certificate, i);
        // Type 0 is asked for with an object identifier; the other four types pass null.
        for (int type : {0, 1, 2, 6, 7})
            FreeAll(QEL_X509Ext_SubjectAltName_GetData(extension, type, type == 0 ? "1.3.6.1.4.1.11801.2.1" : nullptr));
        std::free(QEL_X509Ext_QelDuoraId_GetData(extension));
        // Null from the start, so both can be freed when the decoder leaves them unset.
        char* id = nullptr;
        char* product = nullptr;
        QEL_X509Ext_QelCertInterconnection_GetData(extension, &id, nullptr, nullptr, &product);
        std::free(id);
        std::free(product);
    }
    std::free(QEL_X509Name_Print(X509_get_subject_name(certificate), "CP1250", 0));
    std::free(QEL_X509Name_Print(X509_get_issuer_name(certificate), "UTF-8", XN_FLAG_SEP_CPLUS_SPC));
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    // A static initialiser runs once per process, so start-up and registration are not repeated
    // for each input.
    static const bool ready = [] {
        QEL_OpenSSL_Crypto_Startup();
        return QEL_X509Ext_AddAll() == 0;
    }();
    (void)ready;

    try {
        QelPKIParser::Certificate certificate(qelstd::QelArray<unsigned char>(data, data + size));
    } catch (const QelPKIParser::PKIParserException&) {
    } catch (const std::out_of_range&) {
    }
    try {
        QelCertMgrc::IsSelfSigned(qelstd::QelArray<unsigned char>(data, data + size));
    } catch (const qelstd::QelException&) {
    }

    char* pem = nullptr;
    X509* certificate = nullptr;
    // On 0 the PEM text and the certificate are both this function's to free; the PEM is also
    // converted back to DER.
    if (QEL_X509Cer_DER2PEM(data, static_cast<long>(size), &pem, &certificate) == 0) {
        Helpers(certificate);
        unsigned char* der = nullptr;
        long length = 0;
        QEL_X509Cer_PEM2DER(pem, &der, &length, nullptr);
        std::free(der);
        std::free(pem);
        X509_free(certificate);
    }

    // The functions below take a C string, so bytes after the input's first zero do not reach
    // them.
    std::string text(reinterpret_cast<const char*>(data), size);
    std::free(qel_unescape(nullptr, text.c_str(), 1));
    std::free(qel_unescape(nullptr, text.c_str(), 2));
    std::free(qel_utf8_to_charset(nullptr, text.c_str(), "ISO-8859-2", nullptr, 1));
    std::free(qel_utf8_to_charset(nullptr, text.c_str(), "CP1250", "?", 0));
    size_t length = 0;
    std::free(qel_hex_decode(text.c_str(), &length));
    return 0;
}
