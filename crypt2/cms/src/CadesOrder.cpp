/*
 * Decodes a CMS message, replaces the unsigned attributes of the signers that an order entry names
 * by signature value, and encodes the message again. The caller's attributes are duplicated first,
 * so both sides keep their own objects. An empty result stands for failure at any of these steps,
 * not for a partly changed message.
 */
#include "CadesOrder.h"

#include "crypt2/CadesAsn1.h"

#include <algorithm>
#include <memory>

namespace QelCrypt2Lib {

namespace {

// A missing signature matches nothing, and the lengths are compared first so that std::equal stays
// inside the string's data.
bool SameBytes(const ASN1_OCTET_STRING* s, const ByteArray& bytes)
{
    return s && static_cast<size_t>(ASN1_STRING_length(s)) == bytes.size() &&
           std::equal(bytes.begin(), bytes.end(), ASN1_STRING_get0_data(s));
}

// A copy of the attributes, or null when one cannot be copied.
STACK_OF(X509_ATTRIBUTE) * Copies(const std::vector<X509_ATTRIBUTE*>& attributes)
{
    STACK_OF(X509_ATTRIBUTE)* out = sk_X509_ATTRIBUTE_new_null();
    for (size_t i = 0; out && i < attributes.size(); ++i) {
        X509_ATTRIBUTE* copy = X509_ATTRIBUTE_dup(attributes[i]);
        if (!copy || !sk_X509_ATTRIBUTE_push(out, copy)) {
            // The failed copy never entered the stack, so it is freed apart from it; the null out
            // then ends the loop.
            X509_ATTRIBUTE_free(copy);
            sk_X509_ATTRIBUTE_pop_free(out, X509_ATTRIBUTE_free);
            out = nullptr;
        }
    }
    return out;
}

} // namespace

ByteArray EncodeInAttributeOrder(const ByteArray& der, const std::vector<SignerAttributeOrder>& order)
{
    std::unique_ptr<CADES_ContentInfo, void (*)(CADES_ContentInfo*)> info(
        DecodeCadesContentInfo(der.data(), static_cast<long>(der.size())), FreeCadesContentInfo);
    if (!info || !info->d.signedData)
        return ByteArray();
    STACK_OF(CADES_SignerInfo)* signers = info->d.signedData->signerInfos;
    for (int i = 0; i < sk_CADES_SignerInfo_num(signers); ++i) {
        CADES_SignerInfo* target = sk_CADES_SignerInfo_value(signers, i);
        for (const SignerAttributeOrder& entry : order) {
            // An entry without attributes leaves the signer's set as it is instead of emptying it.
            if (entry.attributes.empty() || !SameBytes(target->signature, entry.signature))
                continue;
            STACK_OF(X509_ATTRIBUTE)* ordered = Copies(entry.attributes);
            if (!ordered)
                return ByteArray();
            // The whole old set is freed, so an attribute missing from the entry is lost from the
            // output.
            sk_X509_ATTRIBUTE_pop_free(target->unsignedAttrs, X509_ATTRIBUTE_free);
            target->unsignedAttrs = ordered;
            break;
        }
    }
    unsigned char* out = nullptr;
    int size = 0;
    if (!EncodeCadesContentInfo(info.get(), &out, &size) || size <= 0 || !out)
        return ByteArray();
    ByteArray result(out, out + size);
    OPENSSL_free(out);
    return result;
}

} // namespace QelCrypt2Lib
