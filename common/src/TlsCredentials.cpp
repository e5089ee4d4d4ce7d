#include "common/TlsCredentials.h"

namespace qelstd {

bool AddTlsCredentials(SSL_CTX* context, const std::vector<X509*>& anchors, X509* clientCertificate,
                       EVP_PKEY* clientKey, const QelCrypt2Lib::Logger& logger)
{
    if (anchors.empty() && !clientCertificate)
        return true;
    if (!context) {
        logger.Error(L"InitSSLContext: ssl_ctx == NULL");
        return false;
    }
    if (!anchors.empty()) {
        X509_STORE* store = SSL_CTX_get_cert_store(context);
        if (!store) {
            logger.Error(L"InitSSLContext: SSL_CTX_get_cert_store returns NULL");
            return false;
        }
        for (X509* anchor : anchors) {
            if (!anchor) {
                logger.Error(L"InitSSLContext: CA certificate is NULL.");
                return false;
            }
            X509_STORE_add_cert(store, anchor);
        }
    }
    if (clientCertificate) {
        if (!clientKey) {
            logger.Error(L"InitSSLContext: Auth certificate private key is NULL.");
            return false;
        }
        if (SSL_CTX_use_certificate(context, clientCertificate) != 1) {
            logger.Error(L"InitSSLContext: SSL_CTX_use_certificate failed.");
            return false;
        }
        if (SSL_CTX_use_PrivateKey(context, clientKey) != 1) {
            logger.Error(L"InitSSLContext: SSL_CTX_use_PrivateKey failed.");
            return false;
        }
    }
    return true;
}

} // namespace qelstd
