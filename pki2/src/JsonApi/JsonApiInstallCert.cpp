// "InstallCert": an issued certificate beside its key in a provider's user
// store or in the user's "MY" store, the issuer from the host's CA list.
#include "JsonApi/JsonApi.h"

#include "pki2/ICertStore.h"
#include "pki2/Log.h"

namespace QelPKI2Lib {

bool JsonApi::InstallCert(const Json::Value& in, Json::Value&)
{
    QELPKI2_FUNC_SCOPE();
    if (in.empty()) {
        SetError(MissingMemberText("IN", ""));
        return false;
    }
    if (!CheckMembers(in, {"ProviderName", "ReaderName", "X509PEM", "CaCMF", "CaOXB", "ToSysStore"}, "") ||
        !CheckMemberRules(in, {{"ProviderName", Json::stringValue, false},
                               {"ReaderName", Json::stringValue, false},
                               {"X509PEM", Json::stringValue, true},
                               {"CaCMF", Json::arrayValue, false},
                               {"CaOXB", Json::arrayValue, false},
                               {"ToSysStore", Json::booleanValue, false}}))
        return false;
    std::unique_ptr<ICertStore> store = UserStoreOf(in, "InstallCert", false);
    if (!store)
        return false;
    const bool toSystemStore =
        !in["ProviderName"].isNull() && !in["ToSysStore"].isNull() && in["ToSysStore"].asBool();
    ICertStore::TextList issuers;
    for (const char* list : {"CaCMF", "CaOXB"})
        for (const Json::Value& issuer : in[list]) {
            if (!CheckMemberType(issuer, "", Json::stringValue, list))
                return false;
            issuers.push_back(ICertStore::Text(issuer.asCString()));
        }
    store->ImportCertificate(in["X509PEM"].asCString(), issuers, toSystemStore);
    return true;
}

} // namespace QelPKI2Lib
