// The OpenSSL working state of one chain build, and the records the
// verification callbacks keep for it.
#pragma once

#include <openssl/x509_vfy.h>

#include <map>
#include <vector>

namespace QelCrypt2Lib {

class X509Chain;

// Attached to the store context as its application data.
struct QelVerifyData {
    STACK_OF(X509_CRL) * suppliedCrls = nullptr;      // not owned
    std::map<int, std::vector<X509_CRL*>> usedCrls;   // by depth, not owned
    std::map<int, std::vector<int>> crlErrors;        // by depth
};

struct X509ChainBuildContext {
    X509_STORE* store = nullptr;
    X509_STORE_CTX* storeContext = nullptr;
    STACK_OF(X509) * trustCertificates = nullptr;
    STACK_OF(X509) * extraCertificates = nullptr;
    STACK_OF(X509_CRL) * crls = nullptr;
    QelVerifyData* verifyData = nullptr;
};

// OpenSSL's callbacks of a build (the first two go on the store).
STACK_OF(X509_CRL) * LookupCrlsCallback(const X509_STORE_CTX* storeContext, const X509_NAME* issuerName);
int CertCrlCallback(X509_STORE_CTX* storeContext, X509_CRL* crl, X509* x509);
int VerifyCallback(int ok, X509_STORE_CTX* storeContext);

} // namespace QelCrypt2Lib
