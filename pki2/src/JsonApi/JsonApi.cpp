// The request envelope, the method table, the reply text and the last error.
#include "JsonApi/JsonApi.h"
#include "JsonApi/JsonReplyText.h"

#include "pki2/Log.h"
#include "pki2/Utils.h"

#include <common/QelException.h>

#include <json/reader.h>
#include <json/writer.h>

#include <cstdlib>
#include <cstring>
#include <new>

namespace QelPKI2Lib {

std::string JsonApi::m_LastError;
std::string JsonApi::m_PreviousError;

namespace {

// The longest last-error text kept: an exception's text can quote a
// caller's input of any size.
constexpr size_t kLastErrorLimit = 4096;

} // namespace

JsonApi::JsonApi() = default;
JsonApi::~JsonApi() = default;
// The class declares only static data, so an assignment has nothing to copy.
JsonApi& JsonApi::operator=(const JsonApi&)
{
    return *this;
}

// Logs at once because the envelope checks return from ProcessJSON before its closing log line.
// Methods that write m_LastError directly are logged by that closing line instead.
void JsonApi::SetError(const std::string& text)
{
    m_LastError = text;
    Log::Error() << text;
}

// Names are matched exactly and with case, in a linear search by ProcessJSON. The lambdas without
// captures turn into plain function pointers and adapt the methods that take no reply argument to
// the common signature.
const std::vector<std::pair<std::string, JsonApi::Method>>& JsonApi::MethodTable()
{
    // Methods not built yet are left out: their names answer as unsupported.
    static const std::vector<std::pair<std::string, Method>> table = {
        {"Initialize", [](const Json::Value& in, Json::Value&) { return Initialize(in); }},
        {"Uninitialize", [](const Json::Value&, Json::Value&) { return Uninitialize(); }},
        {"GetProperty", &GetProperty},
        {"SetProperty", &SetProperty},
        {"CreateSign", &CreateSign},
        {"GetProviders", &GetProviders},
        {"GetProviderVersion", &GetProviderVersion},
        {"GetPresentCard", &GetPresentCard},
        {"GetPresentCardProviders", &GetPresentCardProviders},
        {"GetCertVal", &GetCertVal},
        {"GetCert", &GetCert},
        {"GetContainer", &GetContainer},
        {"GetPubKeyHashContainer", &GetPubKeyHashContainer},
        {"DeleteKeys", &DeleteKeys},
        {"CreateKey", [](const Json::Value& in, Json::Value&) { return CreateKey(in); }},
        {"CreateRequest", &CreateRequest},
        {"InstallRequest", &InstallRequest},
        {"InstallCert", &InstallCert},
        {"DeleteCerts", &DeleteCerts},
        {"DeleteOldCert", &DeleteOldCert},
    };
    return table;
}

bool JsonApi::ProcessJSON(const char* request, char** reply)
{
    const auto scope = Log::MakeFuncScope(__FILE__, __LINE__, "QelPKI2Lib::JsonApi::ProcessJSON", Log::LevelDebug);
    if (reply == nullptr) {
        SetError("ProcessJSON: reply = NULL");
        return false;
    }
    // If request A failed with "x", request B starts with an empty m_LastError and "x" in
    // m_PreviousError; request C then sees what B left. A call with a null reply returns earlier
    // and does not shift the texts.
    m_PreviousError.swap(m_LastError);
    m_LastError.clear();
    bool result = false;
    std::string methodName;
    try {
        const char* text = request != nullptr ? request : "";
        Json::Reader reader;
        Json::Value parsed;
        if (!reader.parse(text, text + std::strlen(text), parsed, true)) {
            SetError("ProcessJSON: " + reader.getFormattedErrorMessages());
            return false;
        }
        // The const reference matters: its operator[] yields a null value for a missing member,
        // where the non-const one would add the member.
        const Json::Value& root = parsed;
        if (!CheckMembers(root, {"Method", "IN"}, ""))
            return false;
        Log::Debug() << text;
        const Json::Value& method = root["Method"];
        if (!CheckMemberType(method, "Method", Json::stringValue, ""))
            return false;
        // A missing "Method" is null, which passes the type check as convertible to a string, so
        // it is caught here. An empty string is not empty() for the JSON library and ends as an
        // unsupported method.
        if (method.empty()) {
            SetError(MissingMemberText("Method", ""));
            return false;
        }
        const Json::Value& in = root["IN"];
        // A missing "IN" passes as null; methods that need input test in.empty() themselves.
        if (!CheckMemberType(in, "IN", Json::objectValue, ""))
            return false;
        methodName = method.asString();
        Method call = nullptr;
        for (const auto& entry : MethodTable())
            if (entry.first == methodName) {
                call = entry.second;
                break;
            }
        if (call == nullptr) {
            SetError("ProcessJSON: Unsupported method [" + Utils::Excerpt(methodName) + "]");
            return false;
        }
        RefuseZeroCharacters(in);
        // Starts as an object, not null, so a method that adds no member still replies with an
        // object.
        Json::Value out(Json::objectValue);
        result = call(in, out);
        const std::string replyText = JsonReplyText(out);
        char* copy = strdup(replyText.c_str());
        if (copy == nullptr)
            throw std::bad_alloc();
        *reply = copy;
        Log::Debug() << replyText;
    } catch (const qelstd::QelException& e) {
        // Not SetError: the closing lines first cut the text to the limit and then log it.
        // methodName is still empty when the envelope checks threw.
        m_LastError = "JsonApi::" + Utils::Excerpt(methodName) + ": " + Utils::EncodeToCodePage(e.ToString());
        result = false;
    } catch (const std::exception& e) {
        m_LastError = "JsonApi::" + Utils::Excerpt(methodName) + ": " + Utils::EncodeToCodePage(e.what());
        result = false;
    } catch (...) {
        m_LastError = "JsonApi::" + Utils::Excerpt(methodName) + ": Unknown error!";
        result = false;
    }
    if (m_LastError.size() > kLastErrorLimit)
        m_LastError = Utils::Excerpt(m_LastError, kLastErrorLimit);
    // Tests the text and not the result, since a method can succeed and still leave an error, as
    // DeleteKeys does for a container it skips.
    if (!m_LastError.empty())
        Log::Error() << m_LastError;
    return result;
}

// Reading does not clear the text, so repeated calls give the same answer until the next request.
// The copy comes from strdup and is released with free().
void JsonApi::GetLastError(char** out)
{
    if (out == nullptr)
        return;
    *out = m_LastError.empty() ? nullptr : strdup(m_LastError.c_str());
}

} // namespace QelPKI2Lib
