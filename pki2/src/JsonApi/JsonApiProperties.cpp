// The methods "Initialize", "Uninitialize", "GetProperty" and "SetProperty".
#include "JsonApi/JsonApi.h"

#include "pki2/GlobalOpts.h"
#include "pki2/Log.h"
#include "pki2/ProviderManager.h"
#include "pki2/QelPKI2.h"
#include "pki2/Utils.h"

namespace QelPKI2Lib {

// A missing or null "GuiOpts" counts as 0, so a request without options still initializes. If a
// check fails, the library's own initialization is not called. The C function reports success as
// 0, which becomes true here.
bool JsonApi::Initialize(const Json::Value& in)
{
    const auto scope = Log::MakeFuncScope(__FILE__, __LINE__, "QelPKI2Lib::JsonApi::Initialize", Log::LevelDebug);
    if (!CheckMembers(in, {"GuiOpts"}, "") || !CheckMemberType(in["GuiOpts"], "GuiOpts", Json::uintValue, ""))
        return false;
    const unsigned options = in["GuiOpts"].isNull() ? 0 : in["GuiOpts"].asUInt();
    return QelPKI2_Initialize(options, 0) == 0;
}

bool JsonApi::Uninitialize()
{
    return QelPKI2_Uninitialize() == 0;
}

std::string JsonApi::GetVersion()
{
    char* text = nullptr;
    // The pointer stays null if the call hands out no text, and the version is then empty. The
    // text is copied into a std::string before QelPKI2_Free, because the buffer must not be read
    // after that.
    QelPKI2_GetVersionString(&text);
    const std::string version = text != nullptr ? text : "";
    QelPKI2_Free(text);
    return version;
}

bool JsonApi::GetProperty(const Json::Value& in, Json::Value& out)
{
    const auto scope = Log::MakeFuncScope(__FILE__, __LINE__, "QelPKI2Lib::JsonApi::GetProperty", Log::LevelDebug);
    if (!CheckMembers(in, {"Property"}, "") || !CheckMemberType(in["Property"], "Property", Json::stringValue, ""))
        return false;
    GlobalOpts& options = GlobalOpts::GetInstance();
    const Json::Value& property = in["Property"];
    // The error of the request before this one.
    const std::string& error = m_LastError.empty() ? m_PreviousError : m_LastError;
    // Json::Value::empty() is true for null but not for a string of length zero. A missing or null
    // "Property" therefore asks for the whole set, while {"Property": ""} goes on to the name
    // comparisons and ends as an unknown property.
    if (property.empty()) {
        out["Error"] = error;
        out["GUILanguage"] = options.m_dictionary.GetLanguage();
        out["Version"] = GetVersion();
        return true;
    }
    const std::string name = property.asString();
    if (name == "Error")
        out["Error"] = Utils::EncodeToCodePage(error.c_str());
    else if (name == "GUILanguage")
        out["GUILanguage"] = options.m_dictionary.GetLanguage();
    else if (name == "Version")
        out["Version"] = Utils::EncodeToCodePage(GetVersion().c_str());
    else if (name == "CodePage")
        out["CodePage"] = options.m_codePage;
    else if (name == "TarnelVersion")
        out["TarnelVersion"] = Utils::EncodeToCodePage(ProviderManager::GetTarnelVersion());
    else {
        SetError("ProcessJSON::GetProperty: Unknown property [" + Utils::Excerpt(name) + "]!");
        return false;
    }
    return true;
}

bool JsonApi::SetProperty(const Json::Value& in, Json::Value& out)
{
    const auto scope = Log::MakeFuncScope(__FILE__, __LINE__, "QelPKI2Lib::JsonApi::SetProperty", Log::LevelDebug);
    if (in.empty()) {
        SetError(MissingMemberText("IN", ""));
        return false;
    }
    if (!CheckMembers(in, {"Reset", "Error", "GUILanguage", "Profile", "Silent", "CodePage"}, ""))
        return false;
    const struct {
        const char* name;
        Json::ValueType type;
    } kTypes[] = {{"Reset", Json::booleanValue},    {"Error", Json::stringValue}, {"GUILanguage", Json::stringValue},
                  {"Profile", Json::uintValue},     {"Silent", Json::booleanValue}, {"CodePage", Json::stringValue}};
    // The type checks run over the whole table before the first change, so a request refused here
    // has altered no setting.
    for (const auto& member : kTypes)
        if (!CheckMemberType(in[member.name], member.name, member.type, ""))
            return false;

    GlobalOpts& options = GlobalOpts::GetInstance();
    // The reset comes before the single members, so one request can do both: {"Reset": true,
    // "Silent": true} first restores the defaults and then switches silent on. Moved further down,
    // the reset would wipe the values given beside it.
    if (!in["Reset"].isNull() && in["Reset"].asBool()) {
        m_LastError.clear();
        m_PreviousError.clear();
        options.m_dictionary.SetLanguage(options.m_dictionary.GetDefaultLanguage());
        options.m_profile = 0;
        options.m_silent = false;
        options.m_codePage = "CP1250";
        ProviderManager::GetInstance().EraseKeyCache();
    }
    if (!in["Error"].isNull())
        SetError(in["Error"].asString());
    if (!in["GUILanguage"].isNull()) {
        // A number or a boolean makes the JSON library throw here.
        const std::string language = in["GUILanguage"].asCString();
        // A refused language does not fail the request. The reply carries "Error", the method
        // still returns true, and the code page, profile and silent members below are still
        // applied.
        if (QelPKI2_SetLanguage(language.c_str()) != 0) {
            out["Error"] = "Wrong language!";
            SetError("ProcessJSON::SetProperty: Wrong language: [" + Utils::Excerpt(language) + "]");
        }
    }
    // From here on a null member means "leave as it is": the setter is called just for members
    // that hold a value.
    if (!in["CodePage"].isNull())
        QelPKI2_SetCodePage(in["CodePage"].asCString());
    if (!in["Profile"].isNull())
        QelPKI2_SetProfile(static_cast<int>(in["Profile"].asUInt()));
    if (!in["Silent"].isNull())
        QelPKI2_SetSilent(in["Silent"].asBool() ? 1 : 0);
    return true;
}

} // namespace QelPKI2Lib
