#include "activex/Directive.h"

#include "activex/AxException.h"
#include "activex/AxJson.h"

namespace qelax {

namespace {

// A JSON string of a text (the identifiers are plain ASCII, but any text is
// escaped as JSON requires).
std::string Quoted(const std::string& text) {
    Json::StreamWriterBuilder builder;
    builder["indentation"] = "";
    builder["emitUTF8"] = true;
    return Json::writeString(builder, Json::Value(text));
}

} // namespace

bool CheckDirective(const std::string& text, std::string& content) {
    Json::Value root;
    if (!ParseJson(text, root))
        throw AxException(AX_DIRECTIVE, "unable to parse message from the page");
    if (root.isNull())
        throw AxException(AX_DIRECTIVE, "CheckDirective: root == NULL.");
    if (IsEmptyRoot(root))
        throw AxException(AX_DIRECTIVE, "CheckDirective: root empty");
    const std::string type = StringMember(root, "type");
    if (type.empty())
        throw AxException(AX_DIRECTIVE, "CheckDirective: type is empty");
    if (type != "directive")
        return false;
    content = StringMember(root, "content");
    return true;
}

std::string ConnectExtensionAnswer() { return "{\"type\":\"directive\",\"content\":\"connectExtension\"}"; }

std::string ExtensionVersionAnswer(const std::string& version) {
    return "{\"type\":\"directive\",\"content\":{\"extensionVersion\":" + Quoted(version) + "}}";
}

std::string ExtensionIdAnswer(const std::string& identifier) {
    return "{\"type\":\"directive\",\"content\":{\"extensionID\":" + Quoted(identifier) + "}}";
}

std::string CloseDirective() { return "{\"type\":\"directive\",\"content\":\"close\"}"; }

} // namespace qelax
