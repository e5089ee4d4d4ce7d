#include "agent/JsonMessage.h"
#include "agent/HostException.h"

#include <nlohmann/json.hpp>

#include <stdexcept>

namespace QelREVOduroruVodu {
namespace {

const char kUnparsable[] = "PreParse: unable to preparse document from string";

constexpr int kMaxDepth = 256;

// Nesting deeper than any message needs is refused before parsing, so that
// no recursive walk of the document can exhaust the stack.
bool NestingWithinBound(const std::string& text)
{
    int depth = 0;
    bool inString = false;
    for (size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (inString) {
            if (c == '\\')
                ++i;
            else if (c == '"')
                inString = false;
        } else if (c == '"') {
            inString = true;
        } else if (c == '{' || c == '[') {
            if (++depth > kMaxDepth)
                return false;
        } else if (c == '}' || c == ']') {
            --depth;
        }
    }
    return true;
}

Json ParseObject(const std::string& text, const char* failure = kUnparsable)
{
    if (!NestingWithinBound(text))
        throw HostException(10012, failure);
    Json doc = Json::parse(text, nullptr, false);
    if (doc.is_discarded() || !doc.is_object())
        throw HostException(10012, failure);
    return doc;
}

const char kResponseTemplate[] = "{\"type\":\"response\",\"library\":{\"name\":\"\",\"path\":\"\"},\"function\":{"
                                 "\"name\":\"\",\"return\":\"\",\"returnVal\":0,\"outParams\":[],\"outParamsVal\":[]}}";

// A member of an object; null when absent or when the holder is null. A
// holder of another kind cannot be read.
const Json& Member(const Json& holder, const char* name)
{
    static const Json null;
    if (holder.is_null())
        return null;
    if (!holder.is_object())
        throw std::runtime_error(std::string("JSON value holding '") + name + "' is not an object");
    auto it = holder.find(name);
    return it == holder.end() ? null : *it;
}

std::string Text(const Json& value, const char* member)
{
    if (value.is_string())
        return value.get<std::string>();
    if (value.is_number())
        return value.dump();
    throw std::runtime_error(std::string("PreParse: member '") + member + "' is neither a text nor a number");
}

int64_t Integer(const Json& value, const char* member)
{
    if (value.is_number_integer())
        return value.get<int64_t>();
    throw std::runtime_error(std::string("PreParse: member '") + member + "' is not an integer");
}

} // namespace

JsonMessage PreParse(const std::string& text)
{
    const Json doc = ParseObject(text);
    JsonMessage message;
    for (auto it = doc.begin(); it != doc.end(); ++it) {
        const std::string& key = it.key();
        if (key == "id")
            message.id = Text(it.value(), "id");
        else if (key == "type")
            message.type = Text(it.value(), "type");
        else if (key == "number")
            message.number = Integer(it.value(), "number");
        else if (key == "length")
            message.length = Integer(it.value(), "length");
        else if (key == "content")
            message.content = it.value().is_string()
                                  ? it.value().get<std::string>()
                                  : it.value().dump(-1, ' ', false, Json::error_handler_t::replace);
    }
    return message;
}

bool IsDecimalId(const std::string& id)
{
    const size_t start = !id.empty() && id[0] == '-' ? 1 : 0;
    if (id.size() == start || id.size() > 20)
        return false;
    for (size_t i = start; i < id.size(); ++i)
        if (id[i] < '0' || id[i] > '9')
            return false;
    // As JSON writes numbers: no leading zero, and no "-0".
    return id[start] != '0' || id == "0";
}

std::string ReadExtensionIdDirective(const std::string& content)
{
    const Json doc = ParseObject(content);
    auto it = doc.find("extensionID");
    if (it == doc.end())
        return std::string();
    return Text(*it, "extensionID");
}

CallMessage ParseCall(const std::string& text)
{
    CallMessage call;
    call.document = ParseObject(text, "Parse: unable to parse document from string");
    call.library = ReadText(Member(call.document, "library"));
    const Json& function = Member(call.document, "function");
    call.functionName = ReadText(Member(function, "name"));
    call.returnDescription = ReadText(Member(function, "return"));
    call.inParams = ReadTextList(Member(function, "inParams"));
    call.inParamsVal = Member(function, "inParamsVal");
    call.outParams = ReadTextList(Member(function, "outParams"));
    return call;
}

std::string ResponseMessage::ToText() const
{
    return document.dump(-1, ' ', false, Json::error_handler_t::replace);
}

void ResponseTemplate(const CallMessage& call, ResponseMessage& response)
{
    response.document = Json::parse(kResponseTemplate);
    response.document["library"] = Member(call.document, "library");
    const Json& function = Member(call.document, "function");
    for (const char* name : {"name", "return", "inParams", "outParams"})
        response.document["function"][name] = Member(function, name);
}

} // namespace QelREVOduroruVodu
