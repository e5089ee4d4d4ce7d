// "GetCert": the valid certificate at an index of a store, optionally only
// those of given issuers, with its identity and properties.
#include "JsonApi/JsonApi.h"

#include "pki2/ICertStore.h"
#include "pki2/ICertificate.h"
#include "pki2/Log.h"
#include "pki2/Utils.h"

namespace QelPKI2Lib {

bool JsonApi::GetCert(const Json::Value& in, Json::Value& out)
{
    QELPKI2_FUNC_SCOPE();
    if (in.empty()) {
        SetError(MissingMemberText("IN", ""));
        return false;
    }
    if (!CheckMembers(in, {"Index", "ProviderName", "ReaderName", "CaX509PEM", "IdString", "Property"}, "") ||
        !CheckMemberRules(in, {{"Index", Json::uintValue, true},
                               {"ProviderName", Json::stringValue, false},
                               {"ReaderName", Json::stringValue, false},
                               {"CaX509PEM", Json::arrayValue, false},
                               {"IdString", Json::booleanValue, false},
                               {"Property", Json::arrayValue, false}}))
        return false;
    std::unique_ptr<ICertStore> store = UserStoreOf(in, "GetCert", true);
    if (!store)
        return false;
    ICertStore::TextList issuers;
    for (const Json::Value& issuer : in["CaX509PEM"]) {
        if (!CheckMemberType(issuer, "", Json::stringValue, "CaX509PEM"))
            return false;
        issuers.push_back(ICertStore::Text(issuer.asCString()));
    }
    ICertStore::CertList certificates =
        issuers.empty() ? store->EnumerateValidCerts() : store->EnumerateValidCerts(issuers);
    Log::Debug() << "Found " << certificates.size() << " certificates.";
    const unsigned index = in["Index"].asUInt();
    if (certificates.empty() || index >= certificates.size()) {
        Log::Debug() << "No certificates (cert count=" << certificates.size() << ") or index (" << index
                     << ") out of bounds.";
        return true;
    }
    Log::Debug() << "Getting index " << index << " from cert count " << certificates.size() << ".";
    const std::unique_ptr<ICertificate>& certificate = certificates[index];
    if (!certificate) {
        m_LastError = "ProcessJSON::GetCert: Failed to get certificate with index [" + std::to_string(index) + "]";
        return false;
    }
    const std::string pem = certificate->GetParsedCertificate().ExportPEM();
    out["X509PEM"] = pem;
    if (!in["IdString"].isNull() && in["IdString"].asBool()) {
        Log::Debug() << "Adding 'IdString' property.";
        out["IdString"] = Utils::EncodeToCodePage(certificate->GetIdString().c_str());
    }
    if (!in["Property"].empty()) {
        Json::Value request;
        request["X509PEM"] = pem;
        request["Property"] = in["Property"];
        request["ReaderName"] = in["ReaderName"];
        if (!in["ProviderName"].isNull())
            request["ProviderName"] = in["ProviderName"].asString();
        Json::Value properties(Json::objectValue);
        if (!GetCertVal(request, properties)) {
            m_LastError = "ProcessJSON::GetCert: Failed to get properties";
            return false;
        }
        out["Property"] = properties;
    }
    return true;
}

} // namespace QelPKI2Lib
