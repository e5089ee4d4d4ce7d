// The member checks and shared conversions of the JSON methods.
#include "JsonApi/JsonApi.h"

#include "framework/JsonTypeName.h"

#include "pki2/IProvider.h"
#include "pki2/Log.h"
#include "pki2/QelPKI2Exception.h"
#include "pki2/RequestPkcs10.h"
#include "pki2/Utils.h"

#include <algorithm>
#include <vector>

namespace QelPKI2Lib {

namespace {

// The leading space belongs to the part, so an unnamed value leaves no gap: an array element of
// "ProviderType" reads "of member inside [ProviderType]".
std::string MemberPart(const std::string& member)
{
    return member.empty() ? std::string() : " [" + member + "]";
}

std::string ContainingPart(const std::string& containing)
{
    return containing.empty() ? std::string() : " inside [" + containing + "]";
}

} // namespace

std::string JsonApi::MissingMemberText(const std::string& member, const std::string& containing)
{
    return "ProcessJSON: Missing member [" + member + "]" + ContainingPart(containing);
}

// Refuses unknown names only; missing members and wrong types are left to the other checks. A null
// value has no names and passes.
bool JsonApi::CheckMembers(const Json::Value& value, const std::vector<std::string>& allowed,
                           const std::string& containing)
{
    // Another value than an object or null makes the JSON library throw.
    std::vector<std::string> names = value.getMemberNames();
    // Fixes which name is reported when several are unknown: with "b" and "a" both refused, the
    // error names "a".
    std::sort(names.begin(), names.end());
    for (const std::string& name : names) {
        if (std::find(allowed.begin(), allowed.end(), name) == allowed.end()) {
            SetError("ProcessJSON: Unsupported member [" + Utils::Excerpt(name) + "]" + ContainingPart(containing));
            return false;
        }
    }
    return true;
}

// Asks for convertibility, not for the same type. Null passes for the types the requests use, so
// an absent optional member is accepted and a required one needs a separate empty() test. A number
// passes where a string is expected, while -1 fails for an unsigned integer.
bool JsonApi::CheckMemberType(const Json::Value& value, const std::string& member, Json::ValueType expected,
                              const std::string& containing)
{
    if (value.isConvertibleTo(expected))
        return true;
    SetError("ProcessJSON: Unexpected type [" + ValueType2String(value.type()) + "] of member" + MemberPart(member) +
             ContainingPart(containing) + ", expected type [" + ValueType2String(expected) + "]");
    return false;
}

const std::string JsonApi::ValueType2String(Json::ValueType type)
{
    return JsonTypeName(type);
}

void JsonApi::RefuseZeroCharacters(const Json::Value& in)
{
    // Every text below keeps its zero characters, and most layers below
    // stop at the first: "Alice\u0000 Mallory" would become "Alice".
    const auto refuse = [](const std::string& text) {
        if (text.find('\0') == std::string::npos)
            return;
        QelPKI2Exception::Throw(102, qelstd::QelBasicString<wchar_t>(
                                         L"A text holds a zero character after [" +
                                         Utils::MultiByte2WideChar(Utils::Excerpt(text.c_str()), "UTF-8") + L"]"));
    };
    // Without recursion: the parser's nesting bound is not ours to rely on.
    std::vector<const Json::Value*> pending{&in};
    // A stack of pointers into the request, which stays unchanged during the walk, so they remain
    // valid. The reference taken from the top points into the JSON tree and not into the vector,
    // so push_back may reallocate while it is in use. Numbers, booleans and null hold no text and
    // are dropped.
    while (!pending.empty()) {
        const Json::Value& value = *pending.back();
        pending.pop_back();
        if (value.isString()) {
            refuse(value.asString());
        } else if (value.isObject()) {
            for (auto member = value.begin(); member != value.end(); ++member) {
                refuse(member.name());
                pending.push_back(&*member);
            }
        } else if (value.isArray()) {
            for (const Json::Value& element : value)
                pending.push_back(&element);
        }
    }
}

const qelstd::QelBasicString<wchar_t> JsonApi::String2QelStringW(std::string text)
{
    return qelstd::QelBasicString<wchar_t>(Utils::MultiByte2WideChar(text, "UTF-8"));
}

// Appends to the output vectors without clearing them. Null or empty lists add nothing, which
// IsProviderTypeAndAlgorithmSupported reads as no restriction. On failure the elements before the
// bad one stay in the output: [1, "x"] leaves 1 in typesOut and returns false with the error set.
bool JsonApi::PrepareProviderTypesAndAlgOIDs(const Json::Value& types, const Json::Value& oids,
                                             std::vector<int>& typesOut, std::vector<std::string>& oidsOut)
{
    for (const Json::Value& type : types) {
        if (!CheckMemberType(type, "", Json::intValue, "ProviderType"))
            return false;
        typesOut.push_back(type.asInt());
    }
    for (const Json::Value& oid : oids) {
        if (!CheckMemberType(oid, "", Json::stringValue, "SignatureAlgorithmOID"))
            return false;
        oidsOut.push_back(oid.asString());
    }
    return true;
}

// The provider must have one of the types but support every algorithm. With types {1, 2} and two
// algorithms, a provider of type 2 that supports only the first algorithm is refused. A refusal is
// an ordinary answer and sets no error text.
bool JsonApi::IsProviderTypeAndAlgorithmSupported(const std::vector<int>& types,
                                                  const std::vector<std::string>& oids, IProvider* provider)
{
    const auto scope = Log::MakeFuncScope(__FILE__, __LINE__,
                                          "QelPKI2Lib::JsonApi::IsProviderTypeAndAlgorithmSupported", Log::LevelDebug);
    // Comes before the null test, so a request without restrictions accepts even a null provider.
    if (types.empty() && oids.empty())
        return true;
    if (provider == nullptr)
        return false;
    if (!types.empty() &&
        std::find(types.begin(), types.end(), static_cast<int>(provider->GetProviderType())) == types.end())
        return false;
    for (const std::string& oid : oids)
        if (!provider->IsAlgorithmSupported(IProvider::Text(oid)))
            return false;
    return true;
}

void JsonApi::SetCertProperties(std::map<std::string, short>& table)
{
    static const char* const kNames[] = {"SN_DEC",
                                         "SN_HEX",
                                         "KEYLENGTH",
                                         "CERT_INTERCON",
                                         "NOT_BEFORE",
                                         "NOT_BEFORE_LOCALTIME",
                                         "NOT_BEFORE_LONGDATE",
                                         "NOT_BEFORE_LONGDATE_LOCALTIME",
                                         "NOT_BEFORE_SHORTDATE",
                                         "NOT_BEFORE_SHORTDATE_LOCALTIME",
                                         "NOT_AFTER",
                                         "NOT_AFTER_LOCALTIME",
                                         "NOT_AFTER_LONGDATE",
                                         "NOT_AFTER_LONGDATE_LOCALTIME",
                                         "NOT_AFTER_SHORTDATE",
                                         "NOT_AFTER_SHORTDATE_LOCALTIME",
                                         "SUBJECT_KEYID",
                                         "AUTHORITY_KEYID",
                                         "SIGNATURE_ALG_OID",
                                         "PROVIDER_NAME",
                                         "PROVIDER_TYPE",
                                         "KEY_SPEC",
                                         "CONTAINER_NAME",
                                         "CERT_QCSTATEMENS",
                                         "CERT_POLICIES",
                                         "KEY_USAGE",
                                         "TO_XML",
                                         "TO_XML_IN_BASE64",
                                         "TIMEVALID",
                                         "DAYS_TO_NOTAFTER",
                                         "DAYS_FROM_NOTBEFORE",
                                         "DN",
                                         "QEL_CARDNUMBER"};
    // The position in the list is the number: "SN_DEC" gets 0, "SN_HEX" 1 and "QEL_CARDNUMBER",
    // the last, 32. A name inserted in the middle renumbers all that follow. Entries already in
    // the table under other names are kept.
    short number = 0;
    for (const char* name : kNames)
        table[name] = number++;
}

// Matches exactly, so "rsa" gives AlgUnknown. No error is set here; the caller has to handle that
// value.
IPrivateKey::KeyGenerateAlgorithms JsonApi::GetKeyGenAlg(std::string name)
{
    if (name == "RSA")
        return IPrivateKey::AlgRSA;
    if (name == "ECC")
        return IPrivateKey::AlgECC;
    return IPrivateKey::AlgUnknown;
}

// Elements go into the request one at a time, so when a later one is refused, the earlier ones
// have already been added. The critical flag has an effect in alternative-name mode only.
bool JsonApi::ProcessName(const Json::Value& list, const std::string& containing, RequestPkcs10& request,
                          bool alternativeName, bool critical)
{
    const struct {
        const char* name;
        Json::ValueType type;
    } members[] = {{"OID", Json::stringValue}, {"Data", Json::stringValue}, {"DataType", Json::intValue}};
    for (const Json::Value& element : list) {
        // The object check must come first, because CheckMembers throws on a string, number or
        // array. A null element passes both and is then reported as missing "OID".
        if (!CheckMemberType(element, std::string(), Json::objectValue, containing) ||
            !CheckMembers(element, {"OID", "Data", "DataType"}, containing))
            return false;
        for (const auto& member : members) {
            if (!CheckMemberType(element[member.name], member.name, member.type, containing))
                return false;
            // Catches an absent member, which passed the type check as null. A "DataType" of 0 is
            // not empty() and is accepted.
            if (element[member.name].empty()) {
                SetError(MissingMemberText(member.name, containing));
                return false;
            }
        }
        const std::string oid = element["OID"].asCString();
        const std::string data = element["Data"].asCString();
        const int type = element["DataType"].asInt();
        if (alternativeName)
            request.AddSubjectAlternativeName_DirectoryName(oid, data, type, critical);
        else
            request.AddSubjectAttribute(oid, data, type);
    }
    return true;
}

} // namespace QelPKI2Lib
