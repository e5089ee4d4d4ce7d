// The card's signing and key-pair generation over its session.
#include "certmgr/Card.h"
#include "certmgr/Exceptions.h"
#include "certmgr/Object.h"
#include "certmgr/SignOperation.h"

namespace QelCertMgrc {

qelstd::QelArray<unsigned char> Card::Sign(CK_MECHANISM_TYPE mechanism, const Object* key,
                                           const qelstd::QelArray<unsigned char>& data,
                                           const MechanismParameter* parameter)
{
    // The operation's end finishes it on the token when a later step fails.
    SignOperation operation = session_.Sign(mechanism, key, parameter);
    const auto* privateKey = dynamic_cast<const PrivateKey*>(key);
    if (!privateKey || !privateKey->AlwaysAuthenticate.HasValue())
        throw Exceptions::InvalidOperation(0, L"Attempted to get value of unset attribute");
    if (privateKey->AlwaysAuthenticate.GetValue())
        Login(CKU_CONTEXT_SPECIFIC);
    return operation.Sign(data);
}

void Card::GenerateKeyPair(CK_MECHANISM_TYPE mechanism, const Object* publicTemplate, const Object* privateTemplate,
                           Object** publicKey, Object** privateKey)
{
    session_.GenerateKeyPair(mechanism, publicTemplate, privateTemplate, publicKey, privateKey);
}

} // namespace QelCertMgrc
