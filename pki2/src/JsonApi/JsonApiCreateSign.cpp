// "CreateSign": a CMS signature of the host's data with the key of the
// host's certificate, found in the named provider's user store.
#include "JsonApi/JsonApi.h"

#include "pki2/ICertStore.h"
#include "pki2/ICertificate.h"
#include "pki2/IPrivateKey.h"
#include "pki2/IProvider.h"
#include "pki2/Log.h"
#include "pki2/ProviderManager.h"
#include "pki2/Utils.h"

#include <crypt2/X509Certificate.h>

namespace QelPKI2Lib {

bool JsonApi::CreateSign(const Json::Value& in, Json::Value& out)
{
    QELPKI2_FUNC_SCOPE();
    if (in.empty()) {
        SetError(MissingMemberText("IN", ""));
        return false;
    }
    if (!CheckMembers(in, {"X509PEM", "Data", "ProviderName", "ReaderName", "Base64"}, ""))
        return false;
    if (!CheckMemberRules(in, {{"X509PEM", Json::stringValue, true},
                           {"Data", Json::stringValue, true},
                           {"ProviderName", Json::stringValue, true},
                           {"ReaderName", Json::stringValue, false},
                           {"Base64", Json::booleanValue, false}}))
        return false;

    const std::string pem = in["X509PEM"].asString();
    QelCrypt2Lib::X509Certificate certificate(pem.c_str());
    if (certificate.IsEmpty()) {
        m_LastError = "ProcessJSON::CreateSign: Failed to get X509Certificate";
        return false;
    }
    const std::string providerName = in["ProviderName"].asString();
    std::shared_ptr<IProvider> provider = ProviderManager::GetInstance().GetProvider(String2QelStringW(providerName));
    if (!provider) {
        m_LastError = "ProcessJSON::CreateSign: Failed to get provider [" + Utils::Excerpt(providerName) + "]";
        return false;
    }
    provider->SetReaderName(ReaderNameOf(in));
    std::unique_ptr<ICertStore> store = provider->GetUserCertStore();
    if (!store) {
        m_LastError = "ProcessJSON::CreateSign: Failed to get CertStore for provider [" + Utils::Excerpt(providerName) + "]";
        return false;
    }
    std::unique_ptr<ICertificate> found = store->FindCertificate(certificate);
    if (!found) {
        m_LastError =
            "ProcessJSON::CreateSign: Failed to find certificate in CertStore for provider [" + providerName + "]";
        return false;
    }
    std::unique_ptr<IPrivateKey> key = found->GetPrivateKey();
    if (!key) {
        m_LastError = "ProcessJSON::CreateSign: Failed to get PrivateKey for Certificate";
        return false;
    }

    const std::string text = in["Data"].asString();
    IPrivateKey::Bytes data;
    if (!in["Base64"].isNull() && in["Base64"].asBool())
        Utils::Base64Decode(qelstd::QelBasicString<char>(text.begin(), text.end()), data);
    else
        data.assign(text.begin(), text.end());
    const IPrivateKey::Bytes signature = key->CmsSign(certificate, data);
    qelstd::QelBasicString<char> encoded;
    Utils::Base64Encode(signature, encoded, Utils::Lf);
    out["CmsSignature"] = std::string(encoded.begin(), encoded.end());
    return true;
}

} // namespace QelPKI2Lib
