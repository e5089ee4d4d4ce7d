// "RequestedExtensions" of a "CreateRequest": basic constraints, key usage,
// extended key usage and subject alternative names into the request builder;
// the first failure stops the reading with its text.
#include "JsonApi/JsonApi.h"

#include "pki2/RequestPkcs10.h"

namespace QelPKI2Lib {
namespace {

// The path put into error texts. Each section extends it, for example to
// "Attributes:RequestedExtensions:KeyUsage", so that the host can see which member was refused.
const std::string kExtensions = "Attributes:RequestedExtensions";

} // namespace

// Reads the sections in a fixed order and writes each one into the request as it goes. When a
// later section fails, the method returns false with the earlier ones already in the builder.
bool JsonApi::ProcessRequestedExtensions(const Json::Value& extensions, RequestPkcs10& request)
{
    // A member of its type that must be there: present, not null, and for
    // an array not empty.
    const auto required = [](const Json::Value& object, const char* member, Json::ValueType type,
                             const std::string& containing) {
        if (!CheckMemberType(object[member], member, type, containing))
            return false;
        // The test is empty() and not the value itself, so "Critical": false passes as present.
        // Null fails, and so does an array without elements.
        if (object[member].empty()) {
            SetError(MissingMemberText(member, containing));
            return false;
        }
        return true;
    };
    if (!CheckMembers(extensions, {"BasicConstraints", "KeyUsage", "ExtendedKeyUsage", "SubjectAlternativeName"},
                      kExtensions))
        return false;
    // After this loop each section is an object or null, so the lookups by name below are valid.
    // An empty object is treated like an absent one, since empty() is true for both.
    for (const char* member : {"BasicConstraints", "KeyUsage", "ExtendedKeyUsage", "SubjectAlternativeName"})
        if (!CheckMemberType(extensions[member], member, Json::objectValue, kExtensions))
            return false;

    const Json::Value& constraints = extensions["BasicConstraints"];
    if (!constraints.empty()) {
        const std::string in = kExtensions + ":BasicConstraints";
        if (!CheckMembers(constraints, {"Critical", "CA", "PathLen"}, in) ||
            !required(constraints, "Critical", Json::booleanValue, in) ||
            !required(constraints, "CA", Json::booleanValue, in) ||
            !CheckMemberType(constraints["PathLen"], "PathLen", Json::uintValue, in))
            return false;
        // -1 tells the builder that no path length was given. It must differ from 0, which is a
        // real limit: "PathLen": 0 passes 0, a missing member passes -1.
        const int pathLength = constraints["PathLen"].isNull() ? -1 : constraints["PathLen"].asInt();
        request.SetBasicConstraints(constraints["CA"].asBool(), pathLength, constraints["Critical"].asBool());
    }

    const Json::Value& usage = extensions["KeyUsage"];
    if (!usage.empty()) {
        const std::string in = kExtensions + ":KeyUsage";
        if (!CheckMembers(usage, {"Critical", "KeyUseVals"}, in) ||
            !required(usage, "Critical", Json::booleanValue, in) ||
            !required(usage, "KeyUseVals", Json::arrayValue, in))
            return false;
        const bool critical = usage["Critical"].asBool();
        // Set once ahead of the loop, so the flag reaches the builder even when the array holds
        // nothing but nulls.
        request.SetKeyUsageCritical(critical);
        for (const Json::Value& value : usage["KeyUseVals"]) {
            // Elements have no name of their own, hence the empty member name. A null element
            // passes the type check and is skipped: [1, null, 4] leads to two SetKeyUsage calls,
            // with 1 and 4.
            if (!CheckMemberType(value, std::string(), Json::intValue, in + ":KeyUseVals"))
                return false;
            if (!value.isNull())
                request.SetKeyUsage(value.asInt(), critical);
        }
    }

    const Json::Value& extended = extensions["ExtendedKeyUsage"];
    if (!extended.empty()) {
        const std::string in = kExtensions + ":ExtendedKeyUsage";
        if (!CheckMembers(extended, {"Critical", "OID"}, in) ||
            !required(extended, "Critical", Json::booleanValue, in) || !required(extended, "OID", Json::arrayValue, in))
            return false;
        const bool critical = extended["Critical"].asBool();
        for (const Json::Value& oid : extended["OID"]) {
            if (!CheckMemberType(oid, std::string(), Json::stringValue, in + ":OID"))
                return false;
            // The null test protects asCString, which needs a string value. As with the key usage
            // values, a null element is passed over without an error.
            if (!oid.isNull())
                request.AddExtendedKeyUsage(oid.asCString(), critical);
        }
    }

    const Json::Value& san = extensions["SubjectAlternativeName"];
    if (!san.empty()) {
        const std::string in = kExtensions + ":SubjectAlternativeName";
        const std::string nameIn = in + ":GeneralName";
        if (!CheckMembers(san, {"Critical", "GeneralName"}, in) ||
            !required(san, "Critical", Json::booleanValue, in) || !required(san, "GeneralName", Json::arrayValue, in))
            return false;
        const bool critical = san["Critical"].asBool();
        for (const Json::Value& name : san["GeneralName"]) {
            // A null element is refused here, unlike in the two lists above, because its "Type" is
            // missing.
            if (!CheckMemberType(name, std::string(), Json::objectValue, nameIn) ||
                !CheckMembers(name, {"Type", "OID", "Data", "DataType"}, nameIn) ||
                !required(name, "Type", Json::intValue, nameIn))
                return false;
            const int type = name["Type"].asInt();
            const Json::Value& data = name["Data"];
            // For type 4 the kind of "Data" picks the form: a single text with its OID, or an
            // array of name parts. A missing "Data" is null, which counts as convertible to a
            // string, so it lands in this branch and is reported as missing by the checks below.
            if (type == 0 || (type == 4 && data.isConvertibleTo(Json::stringValue))) {
                // The three checks come before the first asCString or asInt, so the builder is
                // called only with members that are present.
                if (!required(name, "OID", Json::stringValue, nameIn) ||
                    !required(name, "Data", Json::stringValue, nameIn) ||
                    !required(name, "DataType", Json::intValue, nameIn))
                    return false;
                if (type == 0)
                    request.AddSubjectAlternativeName_OtherName(name["OID"].asCString(), data.asCString(),
                                                                name["DataType"].asInt(), critical);
                else
                    request.AddSubjectAlternativeName_DirectoryName(name["OID"].asCString(), data.asCString(),
                                                                    name["DataType"].asInt(), critical);
            } else if (type == 4 && data.isArray()) {
                // In the array form the parts are read by ProcessName, and "OID" and "DataType" of
                // the element itself are not used. An empty array is refused by the first check.
                if (!required(name, "Data", Json::arrayValue, nameIn) ||
                    !ProcessName(data, nameIn + ":Data", request, true, critical))
                    return false;
            } else if (type == 4) {
                SetError("ProcessJSON: Unexpected type of member inside [" + nameIn +
                         ":[{\"Type\":4}]], expected type [" + ValueType2String(Json::stringValue) + " or " +
                         ValueType2String(Json::arrayValue) + "]");
                return false;
            } else {
                // The remaining types need "Data" alone. The type number goes to the builder as it
                // came, and an "OID" or "DataType" beside it is accepted but not read.
                if (!required(name, "Data", Json::stringValue, nameIn))
                    return false;
                request.AddSubjectAlternativeName(type, RequestPkcs10::String(data.asCString()), critical);
            }
        }
    }
    return true;
}

} // namespace QelPKI2Lib
