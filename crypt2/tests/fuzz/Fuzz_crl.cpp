// CRLs from outside: DER import, every parsed value and a lookup.
#include "crypt2/CryptException.h"
#include "crypt2/X509Certificate.h"
#include "crypt2/X509Crl.h"

#include <cstddef>
#include <cstdint>

// CryptException counts as a normal refusal; anything else escapes and stops the run.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    using namespace QelCrypt2Lib;
    if (size > 1 << 20)
        return 0;
    try {
        X509Crl crl(data, static_cast<int>(size));
        crl.GetCrlNumberString();
        crl.GetIssuerString();
        crl.Export();
        X509Crl copy(crl);
        copy.Equals(crl);
        // A CRL without entries has a null list, for which the count is -1, so the loop is
        // skipped.
        for (int i = 0; i < sk_X509_REVOKED_num(X509_CRL_get_REVOKED(crl.GetX509Crl())); ++i)
            X509CrlEntry e(sk_X509_REVOKED_value(X509_CRL_get_REVOKED(crl.GetX509Crl()), i));
    } catch (const CryptException&) {
    }
    return 0;
}
