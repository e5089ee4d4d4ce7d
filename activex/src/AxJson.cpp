#include "activex/AxJson.h"

#include <memory>
#include <stdexcept>

namespace qelax {

bool ParseJson(const std::string& text, Json::Value& root, std::string* errors) {
    Json::CharReaderBuilder builder;
    builder["allowComments"] = true;
    builder["collectComments"] = false;
    builder["stackLimit"] = 256;
    std::unique_ptr<Json::CharReader> reader(builder.newCharReader());
    std::string found;
    root = Json::Value();
    bool ok = false;
    try {
        ok = reader->parse(text.data(), text.data() + text.size(), &root, &found);
    } catch (const std::exception& e) { // the reader's nesting bound
        found = e.what();
        root = Json::Value();
    }
    if (errors != nullptr)
        *errors = found;
    return ok;
}

std::string StringMember(const Json::Value& object, const char* name) {
    if (!object.isObject())
        throw std::runtime_error(std::string("a member '") + name + "' of a value that is no object");
    const Json::Value& member = object[name];
    if (member.isNull())
        return std::string();
    if (!member.isString())
        throw std::runtime_error(std::string("member '") + name + "' is no string");
    return member.asString();
}

bool IsEmptyRoot(const Json::Value& root) { return (root.isObject() || root.isArray()) && root.empty(); }

std::string WriteIndented(const Json::Value& root) {
    Json::StreamWriterBuilder builder;
    builder["indentation"] = "\t";
    return Json::writeString(builder, root);
}

} // namespace qelax
