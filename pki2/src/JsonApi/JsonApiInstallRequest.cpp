// "InstallRequest": a request, sent once more in base64, stored with the
// provider's key of its public key.
#include "JsonApi/JsonApi.h"

#include "pki2/CertStoreMemory.h"
#include "pki2/ICertStore.h"
#include "pki2/IProvider.h"
#include "pki2/Log.h"
#include "pki2/ProviderManager.h"
#include "pki2/Utils.h"

namespace QelPKI2Lib {

bool JsonApi::InstallRequest(const Json::Value& in, Json::Value&)
{
    QELPKI2_FUNC_SCOPE();
    if (in.empty()) {
        SetError(MissingMemberText("IN", ""));
        return false;
    }
    if (!CheckMembers(in, {"ProviderName", "ReaderName", "PKCS10PEM"}, "") ||
        !CheckMemberRules(in, {{"ProviderName", Json::stringValue, true},
                               {"ReaderName", Json::stringValue, false},
                               {"PKCS10PEM", Json::stringValue, true}}))
        return false;
    const std::string providerName = in["ProviderName"].asString();
    std::shared_ptr<IProvider> provider = ProviderManager::GetInstance().GetProvider(String2QelStringW(providerName));
    if (!provider) {
        m_LastError = "ProcessJSON::InstallRequest: Failed to get provider [" + Utils::Excerpt(providerName) + "]";
        return false;
    }
    // The request's own text: a request can be large, and each copy of it counts.
    const char* encoded = in["PKCS10PEM"].asCString();
    if (encoded[0] == '\0') {
        m_LastError = "ProcessJSON::InstallRequest: PKCS10Pem is empty!";
        return false;
    }
    provider->SetReaderName(ReaderNameOf(in));
    std::unique_ptr<ICertStore> store = provider->GetUserCertStore();
    if (!store) {
        m_LastError = "ProcessJSON::InstallRequest: Failed to get CertStore for provider [" + Utils::Excerpt(providerName) + "]";
        return false;
    }
    qelstd::QelBasicString<char> pem;
    {
        qelstd::QelArray<unsigned char> bytes;
        Utils::Base64Decode(encoded, bytes);
        pem.assign(bytes.begin(), bytes.end());
    }
    // The user's "MY" store that a provider without a store of its own hands
    // out knows no provider: the request's key is the named provider's.
    if (store->GetProvider() == nullptr)
        CertStoreMemory(provider.get()).ImportRequest(pem);
    else
        store->ImportRequest(pem);
    return true;
}

} // namespace QelPKI2Lib
