// "CreateKey": a new RSA or ECC key pair in a named container; the provider
// keeps it for the request that follows.
#include "JsonApi/JsonApi.h"

#include "pki2/Utils.h"
#include "pki2/IPrivateKey.h"
#include "pki2/IProvider.h"
#include "pki2/Log.h"

namespace QelPKI2Lib {

bool JsonApi::CreateKey(const Json::Value& in)
{
    QELPKI2_FUNC_SCOPE();
    if (in.empty()) {
        SetError(MissingMemberText("IN", ""));
        return false;
    }
    if (!CheckMembers(in,
                      {"ProviderName", "ReaderName", "ContainerName", "KeyGenAlgorithm", "RSAKeyLength",
                       "ECCCurveOID", "KeySpec", "KeyGenFlag"},
                      "") ||
        !CheckMemberRules(in, {{"ProviderName", Json::stringValue, true},
                               {"ReaderName", Json::stringValue, false},
                               {"ContainerName", Json::stringValue, true},
                               {"KeyGenAlgorithm", Json::stringValue, true},
                               {"KeyGenFlag", Json::uintValue, true}}))
        return false;
    std::shared_ptr<IProvider> provider = ProviderWithReader(in, "CreateKey");
    if (!provider)
        return false;
    const IProvider::WString container = String2QelStringW(in["ContainerName"].asString());
    const uint32_t flags = in["KeyGenFlag"].asUInt();
    std::shared_ptr<IPrivateKey> key;
    switch (GetKeyGenAlg(in["KeyGenAlgorithm"].asString())) {
    case IPrivateKey::AlgRSA:
        if (!CheckMemberRules(in, {{"RSAKeyLength", Json::uintValue, true}}))
            return false;
        key = provider->GenerateKeyRSA(static_cast<int>(in["RSAKeyLength"].asUInt()), container, flags, nullptr);
        break;
    case IPrivateKey::AlgECC:
        if (!CheckMemberRules(in, {{"ECCCurveOID", Json::stringValue, true}}))
            return false;
        key = provider->GenerateKeyECC(IProvider::Text(in["ECCCurveOID"].asCString()), container, flags, nullptr);
        break;
    default:
        m_LastError = "ProcessJSON::CreateKey: Wrong algorithm [" + Utils::Excerpt(in["KeyGenAlgorithm"].asString()) + "]";
        return false;
    }
    if (!key) {
        m_LastError = "ProcessJSON::CreateKey: Failed to generate key";
        return false;
    }
    return true;
}

} // namespace QelPKI2Lib
