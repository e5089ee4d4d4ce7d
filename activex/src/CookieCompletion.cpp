#include "activex/CookieCompletion.h"

#include <stdexcept>

#include "activex/AxBase64.h"
#include "activex/AxException.h"
#include "activex/AxJson.h"
#include "activex/AxLog.h"
#include "common/LoggedUrl.h"

namespace qelax {

namespace {

// A member of an object; a value that is no object raises std::runtime_error.
const Json::Value& Member(const Json::Value& object, const char* name) {
    if (!object.isObject() && !object.isNull())
        throw std::runtime_error(std::string("a member '") + name + "' of a value that is no object");
    static const Json::Value null;
    return object.isNull() ? null : object[name];
}

} // namespace

bool CheckPurposeCookie(const std::string& text) {
    Json::Value root;
    if (!ParseJson(text, root))
        throw AxException(AX_DIRECTIVE, "unable to parse message from the page");
    if (root.isNull())
        throw AxException(AX_DIRECTIVE, "CheckPurposeCookie: root == NULL");
    if (IsEmptyRoot(root))
        throw AxException(AX_DIRECTIVE, "CheckPurposeCookie: root empty");
    return StringMember(root, "purpose") == "cookie";
}

std::string CompleteCookieCall(const std::string& text, const CookieReader& readCookie) {
    Json::Value message;
    if (!ParseJson(text, message))
        throw AxException(AX_PARSE, "unable to parse JSON message");
    if (message.isNull())
        throw AxException(AX_DIRECTIVE, "messageRoot == NULL");
    if (IsEmptyRoot(message))
        throw AxException(AX_DIRECTIVE, "messageRoot empty");

    Json::Value content;
    std::string errors;
    if (!ParseJson(AxBase64Decode(StringMember(message, "content")), content, &errors)) {
        AxError("PARSING ERRORS: " + errors);
        throw AxException(AX_PARSE, "unable to parse message content");
    }
    if (content.isNull())
        throw AxException(AX_DIRECTIVE, "contentRoot == NULL");
    if (IsEmptyRoot(content))
        throw AxException(AX_DIRECTIVE, "contentRoot empty");

    const Json::Value& first = Member(Member(content, "function"), "inParamsVal");
    if (!first.isNull() && !first.isArray())
        throw std::runtime_error("inParamsVal is no array");
    const Json::Value& listValue = first.isNull() ? first : first[0];
    if (!listValue.isNull() && !listValue.isString())
        throw std::runtime_error("inParamsVal[0] is no string");
    const std::string listText = listValue.isNull() ? std::string() : listValue.asString();
    AxDebug("inParamsValStr: " + listText);
    Json::Value requests;
    if (!ParseJson(listText, requests))
        throw AxException(AX_PARSE, "could not parse inParamsValStr");
    if (requests.isNull())
        throw AxException(AX_DIRECTIVE, "inParamsVal == NULL");
    if (IsEmptyRoot(requests))
        throw AxException(AX_DIRECTIVE, "inParamsVal empty");
    if (!requests.isArray())
        throw std::runtime_error("the cookie requests are no array");

    std::string cookies;
    for (Json::ArrayIndex i = 0; i < requests.size(); ++i) {
        const std::string url = StringMember(requests[i], "url");
        const std::string name = StringMember(requests[i], "name");
        AxDebug("Retrieving cookie for url: " + qelstd::LoggedUrl(url) + ", name: " + name);
        std::string cookie;
        if (!readCookie(url, name, cookie))
            throw AxException(AX_COOKIE, "unable to retrieve cookie");
        if (i > 0)
            cookies += "; ";
        cookies += cookie;
    }
    content["function"]["inParamsVal"][0] = cookies;
    message["content"] = AxBase64Encode(WriteIndented(content));
    message["type"] = "call";
    return WriteIndented(message);
}

} // namespace qelax
