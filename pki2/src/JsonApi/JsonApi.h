// The JSON request processor: one request {"Method", "IN"} becomes one call of
// a method of the table, its reply a styled JSON text; failures leave the
// process-wide last-error text.
#pragma once

#include "pki2/Export.h"
#include "pki2/IPrivateKey.h"
#include "pki2/IProvider.h"

#include <common/QelContainers.h>

#include <json/value.h>

#include <map>
#include <memory>
#include <string>
#include <vector>

namespace QelPKI2Lib {

class ICertStore;
class IProvider;
class RequestPkcs10;

class QELPKI2_EXPORT JsonApi {
public:
    JsonApi();
    ~JsonApi();
    JsonApi& operator=(const JsonApi&);

    // True when the method ran and succeeded; *reply (free with free()) is
    // set whenever the method ran to its end.
    static bool ProcessJSON(const char* request, char** reply);
    // A copy of the last-error text, or null when it is empty.
    static void GetLastError(char** out);

private:
    friend class JsonApiTestAccess;
    using Method = bool (*)(const Json::Value& in, Json::Value& out);

    static const std::vector<std::pair<std::string, Method>>& MethodTable();
    static void SetError(const std::string& text);

    // Shared checks and conversions.
    static bool CheckMembers(const Json::Value& value, const std::vector<std::string>& allowed,
                             const std::string& containing);
    static bool CheckMemberType(const Json::Value& value, const std::string& member, Json::ValueType expected,
                                const std::string& containing);
    static const std::string ValueType2String(Json::ValueType type);
    // Every text of a request, member names included, holds no zero
    // character: else throws 102 (invalid parameter value) before the
    // method runs.
    static void RefuseZeroCharacters(const Json::Value& in);
    static const qelstd::QelBasicString<wchar_t> String2QelStringW(std::string text);
    static bool PrepareProviderTypesAndAlgOIDs(const Json::Value& types, const Json::Value& oids,
                                               std::vector<int>& typesOut, std::vector<std::string>& oidsOut);
    static bool IsProviderTypeAndAlgorithmSupported(const std::vector<int>& types,
                                                    const std::vector<std::string>& oids, IProvider* provider);
    static void SetCertProperties(std::map<std::string, short>& table);
    static IPrivateKey::KeyGenerateAlgorithms GetKeyGenAlg(std::string name);
    static std::string MissingMemberText(const std::string& member, const std::string& containing);
    // Type checks in order, a required member present (an array not empty);
    // the provider a request names, with its reader set; its user store or
    // the user's "MY" store without a provider name.
    struct MemberRule { const char* name; Json::ValueType type; bool required; };
    static bool CheckMemberRules(const Json::Value& in, const std::vector<MemberRule>& rules);
    static IProvider::WString ReaderNameOf(const Json::Value& in);
    static std::shared_ptr<IProvider> ProviderWithReader(const Json::Value& in, const std::string& method);
    static std::unique_ptr<ICertStore> UserStoreOf(const Json::Value& in, const std::string& method, bool readOnly);
    // The subject-name list of a request: each {"OID", "Data", "DataType"}
    // becomes a subject attribute or, in alternative-name mode, an attribute
    // of the request's directory name.
    static bool ProcessName(const Json::Value& list, const std::string& containing, RequestPkcs10& request,
                            bool alternativeName, bool critical);
    // "Attributes":"RequestedExtensions" of a request into the builder.
    static bool ProcessRequestedExtensions(const Json::Value& extensions, RequestPkcs10& request);

    // Initialisation and properties.
    static bool Initialize(const Json::Value& in);
    static bool Uninitialize();
    static bool GetProperty(const Json::Value& in, Json::Value& out);
    static bool SetProperty(const Json::Value& in, Json::Value& out);
    static std::string GetVersion();

    // Signing.
    static bool CreateSign(const Json::Value& in, Json::Value& out);

    static bool GetProviders(const Json::Value& in, Json::Value& out);
    static bool GetProviderVersion(const Json::Value& in, Json::Value& out);
    static bool GetPresentCard(const Json::Value& in, Json::Value& out);
    static bool GetPresentCardProviders(const Json::Value& in, Json::Value& out);
    static bool GetCertVal(const Json::Value& in, Json::Value& out);
    static bool GetCert(const Json::Value& in, Json::Value& out);
    static bool GetContainer(const Json::Value& in, Json::Value& out);
    static bool GetPubKeyHashContainer(const Json::Value& in, Json::Value& out);
    static bool DeleteKeys(const Json::Value& in, Json::Value& out);
    static bool CreateKey(const Json::Value& in);
    static bool CreateRequest(const Json::Value& in, Json::Value& out);
    static bool InstallRequest(const Json::Value& in, Json::Value& out);
    static bool InstallCert(const Json::Value& in, Json::Value& out);
    static bool DeleteCerts(const Json::Value& in, Json::Value& out);
    // The old-certificate cleanup.
    static bool DeleteOldCert(const Json::Value& in, Json::Value& out);

    static std::string m_LastError;
    // The last error of the request before this one, which "GetProperty"
    // reports as "Error": each request starts without an error.
    static std::string m_PreviousError;
};

} // namespace QelPKI2Lib
