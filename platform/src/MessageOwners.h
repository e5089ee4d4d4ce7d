// Owners of the OpenSSL objects the message calls of our CryptoAPI stand-in
// (enveloping, verification, chains) work with, and a certificate context
// as OpenSSL's X509.
#pragma once

#include <openssl/bio.h>
#include <openssl/cms.h>
#include <openssl/x509.h>

#include <memory>

#include "platform/CryptoApiCertContext.h"

namespace qelwin {

struct CmsOwnerFree {
    void operator()(CMS_ContentInfo* cms) const { CMS_ContentInfo_free(cms); }
};
struct BioOwnerFree {
    void operator()(BIO* bio) const { BIO_free_all(bio); }
};
struct X509OwnerFree {
    void operator()(X509* x) const { X509_free(x); }
};
struct X509StackOwnerFree {
    void operator()(STACK_OF(X509) * s) const { sk_X509_pop_free(s, X509_free); }
};
using CmsOwner = std::unique_ptr<CMS_ContentInfo, CmsOwnerFree>;
using BioOwner = std::unique_ptr<BIO, BioOwnerFree>;
using X509Owner = std::unique_ptr<X509, X509OwnerFree>;
using X509StackOwner = std::unique_ptr<STACK_OF(X509), X509StackOwnerFree>;

// The context's certificate; null when OpenSSL cannot read it.
inline X509Owner X509OfContext(PCCERT_CONTEXT context) {
    if (context == nullptr || context->pbCertEncoded == nullptr)
        return nullptr;
    const unsigned char* p = context->pbCertEncoded;
    return X509Owner(d2i_X509(nullptr, &p, static_cast<long>(context->cbCertEncoded)));
}

} // namespace qelwin
