// "GetContainer", "GetPubKeyHashContainer" and "DeleteKeys": the key
// containers of one provider.
#include "JsonApi/JsonApi.h"

#include "pki2/IPrivateKey.h"
#include "pki2/IProvider.h"
#include "pki2/Log.h"
#include "pki2/Utils.h"

#include <crypt2/X509Certificate.h>

#include <cctype>

namespace QelPKI2Lib {

namespace {

// The cast to unsigned char is needed because toupper is undefined for negative char values other
// than EOF.
std::string UpperHex(const IPrivateKey::Bytes& bytes)
{
    std::string text = Utils::Bin2HexStr(bytes.data(), bytes.size(), 0, nullptr);
    for (char& c : text)
        c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return text;
}

} // namespace

// Lets a caller walk the containers by raising "Index" from 0. With two containers, 0 and 1 return
// names, while 2 succeeds with no "ContainerName", which marks the end. The list is read anew on
// each call, so an index means the same container only while the set and its order stay unchanged.
bool JsonApi::GetContainer(const Json::Value& in, Json::Value& out)
{
    QELPKI2_FUNC_SCOPE();
    if (in.empty()) {
        SetError(MissingMemberText("IN", ""));
        return false;
    }
    // Unknown names are refused before types and required members are looked at. The unsigned type
    // of "Index" keeps negative numbers out, so the asUInt below cannot meet one.
    if (!CheckMembers(in, {"Index", "ProviderName", "ReaderName"}, "") ||
        !CheckMemberRules(in, {{"Index", Json::uintValue, true},
                               {"ProviderName", Json::stringValue, true},
                               {"ReaderName", Json::stringValue, false}}))
        return false;
    std::shared_ptr<IProvider> provider = ProviderWithReader(in, "GetContainer");
    if (!provider)
        return false;
    const std::vector<IProvider::WString> containers = provider->EnumerateContainers();
    const unsigned index = in["Index"].asUInt();
    Log::Debug() << "Found " << containers.size() << " containers.";
    if (index < containers.size()) {
        const std::string name = Utils::EncodeToCodePage(containers[index]);
        Log::Debug() << "Returning container by index " << index << ", container name: " << name;
        out["ContainerName"] = name;
    }
    return true;
}

// Replies with one "Hashes" element per key of the container: the public key hash, the matching
// certificate as PEM and, if asked for, that certificate's properties. A container without keys
// succeeds with no "Hashes" member at all.
bool JsonApi::GetPubKeyHashContainer(const Json::Value& in, Json::Value& out)
{
    QELPKI2_FUNC_SCOPE();
    if (in.empty()) {
        SetError(MissingMemberText("IN", ""));
        return false;
    }
    if (!CheckMembers(in, {"ProviderName", "ReaderName", "ContainerName", "KeySpec", "Property"}, "") ||
        !CheckMemberRules(in, {{"ProviderName", Json::stringValue, true},
                               {"ReaderName", Json::stringValue, false},
                               {"ContainerName", Json::stringValue, true},
                               {"KeySpec", Json::uintValue, false},
                               {"Property", Json::arrayValue, false}}))
        return false;
    std::shared_ptr<IProvider> provider = ProviderWithReader(in, "GetPubKeyHashContainer");
    if (!provider)
        return false;
    const std::string providerName = in["ProviderName"].asString();
    const std::string containerName = in["ContainerName"].asString();
    const IProvider::WString container = String2QelStringW(containerName);
    IProvider::KeyList keys;
    // An absent "KeySpec" and 0 mean the same: all keys of the container. Another value asks for
    // that one key, and then not finding it is an error.
    const unsigned keySpec = in["KeySpec"].isNull() ? 0 : in["KeySpec"].asUInt();
    if (keySpec != 0) {
        std::shared_ptr<IPrivateKey> key = provider->GetKey(container, static_cast<uint32_t>(keySpec));
        if (!key) {
            m_LastError = "ProcessJSON::GetPubKeyHashContainer: Failed to get key for provider [" +
                          Utils::Excerpt(providerName) + "] and container [" + Utils::Excerpt(containerName) + "]";
            return false;
        }
        keys.push_back(key);
    } else {
        keys = provider->GetKeys(container);
    }
    for (const std::shared_ptr<IPrivateKey>& key : keys) {
        Json::Value element;
        element["Hash"] = UpperHex(key->GetPublicKeyHash());
        // Set before the lookup, so the member is present, as an empty text, even when no
        // certificate is found or reading it throws.
        element["X509PEM"] = "";
        // A key without a usable certificate is no failure: whatever is thrown while fetching or
        // converting it ends here, and the hash is still reported.
        try {
            const IPrivateKey::Bytes der = key->GetCorrespondingCert();
            if (!der.empty())
                element["X509PEM"] =
                    QelCrypt2Lib::X509Certificate(der.data(), static_cast<int>(der.size())).ExportPEM();
        } catch (...) {
            Log::Debug() << "No cert found for key: " << containerName;
        }
        // Properties come from the certificate, so without one they are left out, even if
        // requested.
        if (!in["Property"].empty() && !element["X509PEM"].asString().empty()) {
            // Builds the input of a "GetCertVal" request and calls that method directly, so both
            // give the same properties. An absent "ReaderName" is handed on as null.
            Json::Value request;
            request["X509PEM"] = element["X509PEM"];
            request["ProviderName"] = providerName;
            request["Property"] = in["Property"];
            request["ReaderName"] = in["ReaderName"];
            Json::Value properties(Json::objectValue);
            if (!GetCertVal(request, properties)) {
                // Replaces any text GetCertVal left. The whole call fails here, yet elements
                // appended for earlier keys stay in the reply, which ProcessJSON writes for a
                // false result too.
                m_LastError = "ProcessJSON::GetPubKeyHashContainer: Failed to get properties";
                return false;
            }
            element["Property"] = properties;
        }
        out["Hashes"].append(element);
    }
    return true;
}

// Deletes the containers' keys in list order, with no way back: if a later element is not a string
// or a deletion throws, the earlier keys are already gone.
bool JsonApi::DeleteKeys(const Json::Value& in, Json::Value&)
{
    QELPKI2_FUNC_SCOPE();
    if (in.empty()) {
        SetError(MissingMemberText("IN", ""));
        return false;
    }
    if (!CheckMembers(in, {"ProviderName", "ReaderName", "ContainerName"}, "") ||
        !CheckMemberRules(in, {{"ProviderName", Json::stringValue, true},
                               {"ReaderName", Json::stringValue, false},
                               {"ContainerName", Json::arrayValue, true}}))
        return false;
    std::shared_ptr<IProvider> provider = ProviderWithReader(in, "DeleteKeys");
    if (!provider)
        return false;
    for (const Json::Value& element : in["ContainerName"]) {
        if (!CheckMemberType(element, "", Json::stringValue, "ContainerName"))
            return false;
        const std::string name = element.asString();
        std::shared_ptr<IPrivateKey> key = provider->GetKey(String2QelStringW(name));
        // A container without a key is skipped and does not fail the call. For ["A", "B", "C"]
        // with "B" missing, "A" and "C" are deleted and the result is true, but the last error
        // names "B". With several missing, only the last one remains in the text; the log has a
        // warning for each.
        if (!key) {
            m_LastError = "ProcessJSON::DeleteKeys: Failed to get key for provider [" +
                          Utils::Excerpt(in["ProviderName"].asString()) + "] and container [" + Utils::Excerpt(name) + "]";
            Log::Warning() << m_LastError;
            continue;
        }
        key->DeleteKey();
    }
    return true;
}

} // namespace QelPKI2Lib
