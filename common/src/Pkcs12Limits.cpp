#include "common/Pkcs12Limits.h"

#include <openssl/err.h>
#include <openssl/pkcs7.h>
#include <openssl/x509.h>

namespace qelstd {

namespace {

bool IterationsWithin(const ASN1_INTEGER* iterations)
{
    if (!iterations)
        return true; // absent: 1
    long value = ASN1_INTEGER_get(iterations);
    return value >= 0 && value <= kMaxPkcs12Iterations;
}

// The iteration count of a password-based encryption algorithm.
bool AlgorithmWithin(const X509_ALGOR* alg)
{
    if (!alg)
        return true;
    const ASN1_OBJECT* obj = nullptr;
    int type = 0;
    const void* value = nullptr;
    X509_ALGOR_get0(&obj, &type, &value, alg);
    if (type != V_ASN1_SEQUENCE || !value)
        return true;
    bool within = true;
    if (OBJ_obj2nid(obj) == NID_pbes2) {
        PBE2PARAM* pbe2 = static_cast<PBE2PARAM*>(ASN1_TYPE_unpack_sequence(ASN1_ITEM_rptr(PBE2PARAM), alg->parameter));
        if (pbe2 && pbe2->keyfunc && OBJ_obj2nid(pbe2->keyfunc->algorithm) == NID_id_pbkdf2) {
            PBKDF2PARAM* kdf = static_cast<PBKDF2PARAM*>(
                ASN1_TYPE_unpack_sequence(ASN1_ITEM_rptr(PBKDF2PARAM), pbe2->keyfunc->parameter));
            if (kdf)
                within = IterationsWithin(kdf->iter);
            PBKDF2PARAM_free(kdf);
        }
        PBE2PARAM_free(pbe2);
    } else {
        PBEPARAM* pbe = static_cast<PBEPARAM*>(ASN1_TYPE_unpack_sequence(ASN1_ITEM_rptr(PBEPARAM), alg->parameter));
        if (pbe)
            within = IterationsWithin(pbe->iter);
        PBEPARAM_free(pbe);
    }
    return within;
}

bool BagsWithin(const STACK_OF(PKCS12_SAFEBAG)* bags)
{
    for (int i = 0; i < sk_PKCS12_SAFEBAG_num(bags); ++i) {
        const PKCS12_SAFEBAG* bag = sk_PKCS12_SAFEBAG_value(bags, i);
        if (PKCS12_SAFEBAG_get_nid(bag) == NID_pkcs8ShroudedKeyBag) {
            const X509_ALGOR* alg = nullptr;
            X509_SIG_get0(PKCS12_SAFEBAG_get0_pkcs8(bag), &alg, nullptr);
            if (!AlgorithmWithin(alg))
                return false;
        }
    }
    return true;
}

} // namespace

bool Pkcs12WithinLimits(const PKCS12* p12)
{
    const ASN1_INTEGER* macIterations = nullptr;
    PKCS12_get0_mac(nullptr, nullptr, nullptr, &macIterations, p12);
    if (!IterationsWithin(macIterations))
        return false;
    STACK_OF(PKCS7)* safes = PKCS12_unpack_authsafes(p12);
    if (!safes) {
        ERR_clear_error();
        return true; // the parser reports the damage
    }
    bool within = true;
    for (int i = 0; within && i < sk_PKCS7_num(safes); ++i) {
        PKCS7* safe = sk_PKCS7_value(safes, i);
        const int nid = OBJ_obj2nid(safe->type);
        if (nid == NID_pkcs7_encrypted) {
            if (safe->d.encrypted && safe->d.encrypted->enc_data)
                within = AlgorithmWithin(safe->d.encrypted->enc_data->algorithm);
        } else if (nid == NID_pkcs7_data) {
            STACK_OF(PKCS12_SAFEBAG)* bags = PKCS12_unpack_p7data(safe);
            if (bags)
                within = BagsWithin(bags);
            sk_PKCS12_SAFEBAG_pop_free(bags, PKCS12_SAFEBAG_free);
        }
    }
    sk_PKCS7_pop_free(safes, PKCS7_free);
    ERR_clear_error();
    return within;
}

} // namespace qelstd
