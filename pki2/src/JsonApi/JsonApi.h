// The JSON request processor: one request {"Method", "IN"} becomes one call of
// a method of the table, its reply a styled JSON text; failures leave the
// process-wide last-error text.
#pragma once

#include "pki2/Export.h"
#include "pki2/IPrivateKey.h"

#include <common/QelContainers.h>

#include <json/value.h>

#include <map>
#include <string>
#include <vector>

namespace QelPKI2Lib {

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
    static const qelstd::QelBasicString<wchar_t> String2QelStringW(std::string text);
    static bool PrepareProviderTypesAndAlgOIDs(const Json::Value& types, const Json::Value& oids,
                                               std::vector<int>& typesOut, std::vector<std::string>& oidsOut);
    static bool IsProviderTypeAndAlgorithmSupported(const std::vector<int>& types,
                                                    const std::vector<std::string>& oids, IProvider* provider);
    static void SetCertProperties(std::map<std::string, short>& table);
    static IPrivateKey::KeyGenerateAlgorithms GetKeyGenAlg(std::string name);
    static std::string MissingMemberText(const std::string& member, const std::string& containing);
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

    // The old-certificate cleanup.
    static bool DeleteOldCert(const Json::Value& in, Json::Value& out);

    static std::string m_LastError;
};

} // namespace QelPKI2Lib
