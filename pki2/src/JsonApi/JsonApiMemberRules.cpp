// The checks of a method's member list in order, and the provider and store
// that a request names.
#include "JsonApi/JsonApi.h"

#include "pki2/Utils.h"
#include "pki2/ICertStore.h"
#include "pki2/IProvider.h"
#include "pki2/ProviderManager.h"

namespace QelPKI2Lib {

bool JsonApi::CheckMemberRules(const Json::Value& in, const std::vector<MemberRule>& rules)
{
    for (const MemberRule& rule : rules) {
        const Json::Value& value = in[rule.name];
        if (!CheckMemberType(value, rule.name, rule.type, ""))
            return false;
        // An empty array counts as missing too.
        if (rule.required && value.empty()) {
            SetError(MissingMemberText(rule.name, ""));
            return false;
        }
    }
    return true;
}

IProvider::WString JsonApi::ReaderNameOf(const Json::Value& in)
{
    const Json::Value& reader = in["ReaderName"];
    return reader.isNull() ? IProvider::WString() : String2QelStringW(reader.asString());
}

std::shared_ptr<IProvider> JsonApi::ProviderWithReader(const Json::Value& in, const std::string& method)
{
    const std::string name = in["ProviderName"].asString();
    std::shared_ptr<IProvider> provider = ProviderManager::GetInstance().GetProvider(String2QelStringW(name));
    if (!provider) {
        m_LastError = "ProcessJSON::" + method + ": Failed to get provider [" + Utils::Excerpt(name) + "]";
        return nullptr;
    }
    provider->SetReaderName(ReaderNameOf(in));
    return provider;
}

std::unique_ptr<ICertStore> JsonApi::UserStoreOf(const Json::Value& in, const std::string& method, bool readOnly)
{
    std::unique_ptr<ICertStore> store;
    if (in["ProviderName"].isNull()) {
        store = ICertStore::GetUserSystemStore(readOnly);
    } else {
        std::shared_ptr<IProvider> provider = ProviderWithReader(in, method);
        if (!provider)
            return nullptr;
        store = provider->GetUserCertStore();
    }
    if (!store)
        m_LastError = "ProcessJSON::" + method + ": Failed to get CertStore for provider [" +
                      (in["ProviderName"].isNull() ? std::string() : Utils::Excerpt(in["ProviderName"].asString())) + "]";
    return store;
}

} // namespace QelPKI2Lib
