// "CreateRequest": a PKCS#10 request of a provider's key, with the subject,
// the card's attributes and the requested extensions, as PEM text.
#include "JsonApi/JsonApi.h"

#include "pki2/IPrivateKey.h"
#include "pki2/IProvider.h"
#include "pki2/Log.h"
#include "pki2/RequestPkcs10.h"
#include "pki2/Utils.h"

namespace QelPKI2Lib {

bool JsonApi::CreateRequest(const Json::Value& in, Json::Value& out)
{
    QELPKI2_FUNC_SCOPE();
    if (in.empty()) {
        SetError(MissingMemberText("IN", ""));
        return false;
    }
    if (!CheckMembers(in,
                      {"ProviderName", "ReaderName", "ContainerName", "KeySpec", "Padding", "SignatureAlgorithmOID",
                       "Subject", "Attributes"},
                      "") ||
        !CheckMemberRules(in, {{"ProviderName", Json::stringValue, true},
                               {"ReaderName", Json::stringValue, false},
                               {"ContainerName", Json::stringValue, true},
                               {"KeySpec", Json::uintValue, true},
                               {"Padding", Json::uintValue, false},
                               {"SignatureAlgorithmOID", Json::stringValue, true},
                               {"Subject", Json::arrayValue, true},
                               {"Attributes", Json::objectValue, false}}))
        return false;
    std::shared_ptr<IProvider> provider = ProviderWithReader(in, "CreateRequest");
    if (!provider)
        return false;
    const std::string containerName = in["ContainerName"].asString();
    std::shared_ptr<IPrivateKey> key =
        provider->GetKey(String2QelStringW(containerName), static_cast<uint32_t>(in["KeySpec"].asUInt()));
    if (!key) {
        m_LastError = "ProcessJSON::CreateRequest: Failed to get key for provider [" +
                      Utils::Excerpt(in["ProviderName"].asString()) + "] and container [" + Utils::Excerpt(containerName) +
                      "]";
        return false;
    }
    RequestPkcs10 request;
    if (!ProcessName(in["Subject"], "Subject", request, false, false))
        return false;
    const Json::Value& attributes = in["Attributes"];
    if (!attributes.empty()) {
        if (!CheckMembers(attributes, {"TarnelCardInfo", "eOPCardInfo", "RequestedExtensions"}, "Attributes") ||
            !CheckMemberType(attributes["TarnelCardInfo"], "TarnelCardInfo", Json::booleanValue, "Attributes") ||
            !CheckMemberType(attributes["eOPCardInfo"], "eOPCardInfo", Json::booleanValue, "Attributes") ||
            !CheckMemberType(attributes["RequestedExtensions"], "RequestedExtensions", Json::objectValue,
                             "Attributes"))
            return false;
        if (!attributes["TarnelCardInfo"].isNull() && attributes["TarnelCardInfo"].asBool()) {
            std::string oid;
            IPrivateKey::Bytes value;
            key->GetAttributeSmartCardInfo(oid, value);
            request.AddAttribute(RequestPkcs10::String(oid.c_str()), value);
        }
        if (!attributes["eOPCardInfo"].isNull() && attributes["eOPCardInfo"].asBool()) {
            std::string oid;
            IPrivateKey::Bytes value;
            key->GetAttribute_eOPCardKOVData(oid, value);
            request.AddAttribute(RequestPkcs10::String(oid.c_str()), value);
        }
        if (!attributes["RequestedExtensions"].empty() &&
            !ProcessRequestedExtensions(attributes["RequestedExtensions"], request))
            return false;
    }
    const int padding = in["Padding"].isNull() ? -1 : in["Padding"].asInt();
    RequestPkcs10::String keyIdentifier;
    const IPrivateKey::Bytes der =
        request.Create(key, RequestPkcs10::String(in["SignatureAlgorithmOID"].asCString()), keyIdentifier, padding);
    qelstd::QelBasicString<char> body;
    Utils::Base64Encode(der, body, Utils::Lf);
    out["PKCS10PEM"] = "-----BEGIN CERTIFICATE REQUEST-----\n" + std::string(body.begin(), body.end()) +
                       "\n-----END CERTIFICATE REQUEST-----\n";
    return true;
}

} // namespace QelPKI2Lib
