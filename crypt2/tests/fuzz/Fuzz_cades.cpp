// Signed messages from outside: decode, walk the signers and their unsigned
// attributes, encode again.
#include "crypt2/CadesAsn1.h"

#include <openssl/crypto.h>

#include <cstddef>
#include <cstdint>

// Input that decodes must also survive the walk and the second encoding.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    using namespace QelCrypt2Lib;
    if (size > 1 << 20)
        return 0;
    CADES_ContentInfo* info = DecodeCadesContentInfo(data, static_cast<long>(size));
    if (!info)
        return 0;
    // The content type decides which member of `d` is valid, so it is checked before signedData is
    // read.
    if (OBJ_obj2nid(info->contentType) == NID_pkcs7_signed && info->d.signedData) {
        STACK_OF(CADES_SignerInfo)* signers = info->d.signedData->signerInfos;
        // sk_num gives -1 for a null stack, so a missing signer or attribute list means no rounds.
        for (int i = 0; i < sk_CADES_SignerInfo_num(signers); ++i) {
            const CADES_SignerInfo* signer = sk_CADES_SignerInfo_value(signers, i);
            for (int j = 0; j < sk_X509_ATTRIBUTE_num(signer->unsignedAttrs); ++j)
                X509_ATTRIBUTE_count(sk_X509_ATTRIBUTE_value(signer->unsignedAttrs, j));
        }
    }
    unsigned char* der = nullptr;
    int length = 0;
    // The buffer is ours to free only after a successful encoding.
    if (EncodeCadesContentInfo(info, &der, &length))
        OPENSSL_free(der);
    FreeCadesContentInfo(info);
    return 0;
}
