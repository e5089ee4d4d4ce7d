/*
 * Loads translated GUI texts from JSON and looks them up by language, key and profile. Loading
 * checks each object's members and types while it fills nested maps, and lookup walks the same
 * three levels, with profile 0 as the fallback within a key. The current language and profile
 * steer each lookup. A missing language or key throws, so texts must be loaded before a
 * translation is requested.
 */
#include "pki2/TranslationDictionary.h"

#include "framework/JsonTypeName.h"

#include "pki2/Log.h"
#include "pki2/QelPKI2Exception.h"
#include "pki2/Utils.h"

#include <json/json.h>

#include <algorithm>
#include <fstream>
#include <iterator>
#include <memory>
#include <sstream>

namespace QelPKI2Lib {

namespace {

// The detail goes to the log because the exception carries only a general text. Code 102 marks
// JSON of the wrong shape; text that does not parse throws 101 instead.
[[noreturn]] void Fault(const std::string& line)
{
    Log::Error() << line;
    QelPKI2Exception::Throw(102, L"LoadDict");
}

// Inside("Keys") gives " inside [Keys]"; a null context, used for the root, adds nothing.
std::string Inside(const char* context)
{
    return context != nullptr ? std::string(" inside [") + context + "]" : std::string();
}

// The value must be an object whose members are all among `allowed`.
void CheckMembers(const Json::Value& object, const std::vector<std::string>& allowed, const char* context)
{
    if (!object.isObject())
        Fault(std::string("LoadDict: Unexpected type [") + JsonTypeName(object.type()) + "] of member" +
              Inside(context) + ", expected type [object]");
    for (const std::string& name : object.getMemberNames())
        if (std::find(allowed.begin(), allowed.end(), name) == allowed.end())
            Fault("LoadDict: Unsupported member [" + name + "]" + Inside(context));
}

// The member passes the type check of jsoncpp; a required member may not be
// null (a missing member reads as null).
const Json::Value& Member(const Json::Value& object, const char* name, Json::ValueType expected, bool required,
                          const char* context)
{
    // Reading through a const value adds no member; a missing one yields null. jsoncpp counts null
    // as convertible to the types asked for here, so an absent optional member passes the type
    // check and a required one needs the null test below. Numbers convert to strings too: a Val of
    // 5 is accepted and read as "5".
    const Json::Value& value = object[name];
    if (!value.isConvertibleTo(expected))
        Fault(std::string("LoadDict: Unexpected type [") + JsonTypeName(value.type()) + "] of member [" + name + "]" +
              Inside(context) + ", expected type [" + JsonTypeName(expected) + "]");
    if (required && value.isNull())
        Fault(std::string("LoadDict: Missing member [") + name + "]" + Inside(context));
    return value;
}

} // namespace

TranslationDictionary::TranslationDictionary() : m_language(m_defaultLanguage) {}

bool TranslationDictionary::LoadFile(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        Log::Error() << "Can not open file '" << path << "' with translations!";
        return false;
    }
    // Errors in the content leave as exceptions, so false means only that the file could not be
    // opened.
    LoadDict(std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()));
    return true;
}

void TranslationDictionary::LoadDict(const std::string& text)
{
    Json::CharReaderBuilder builder;
    builder["allowComments"] = true;
    builder["stackLimit"] = 100;
    std::unique_ptr<Json::CharReader> reader(builder.newCharReader());
    Json::Value root;
    std::string errors;
    bool parsed = false;
    try {
        parsed = reader->parse(text.data(), text.data() + text.size(), &root, &errors);
    } catch (const Json::Exception& e) {
        // The reader throws rather than answers when nesting passes the limit.
        errors = e.what();
    }
    if (!parsed) {
        Log::Error() << "LoadDict: " << errors;
        QelPKI2Exception::Throw(101, L"LoadDict");
    }
    CheckMembers(root, {"Keys", "Language"}, nullptr);
    const Json::Value& keys = Member(root, "Keys", Json::arrayValue, true, nullptr);
    const Json::Value& language = Member(root, "Language", Json::stringValue, false, nullptr);
    // Parsing and the root checks come first, so if they throw, the old texts remain. Entries are
    // checked while they are stored; a throw further down leaves those stored so far.
    m_dict.clear();
    // The answer is ignored: a language not in m_languages leaves the current one in place.
    if (!language.isNull())
        SetLanguage(language.asString());
    for (const Json::Value& entry : keys) {
        CheckMembers(entry, {"Key", "Vals", "Profiles"}, "Keys");
        const std::string key = Member(entry, "Key", Json::stringValue, true, "Keys").asString();
        const Json::Value& vals = Member(entry, "Vals", Json::arrayValue, true, "Keys");
        const Json::Value& profiles = Member(entry, "Profiles", Json::arrayValue, false, "Keys");
        // Direct values are stored under profile 0. For key "Ok" with an "EN" value and a profile
        // 2 entry, the results are m_dict["EN"]["Ok"][0] and m_dict["EN"]["Ok"][2].
        StoreVals(vals, key, 0, "Key:Vals");
        // Without Profiles this value is null, and iterating over null does nothing.
        for (const Json::Value& profile : profiles) {
            CheckMembers(profile, {"Vals", "ProfileNum"}, "Key:Profiles");
            const int number = Member(profile, "ProfileNum", Json::intValue, true, nullptr).asInt();
            StoreVals(Member(profile, "Vals", Json::arrayValue, true, "Profiles"), key, number, "Profiles:Vals");
        }
    }
}

void TranslationDictionary::StoreVals(const Json::Value& vals, const std::string& key, int profile,
                                      const char* context)
{
    for (const Json::Value& val : vals) {
        CheckMembers(val, {"Lang", "Val"}, context);
        const std::string lang = Member(val, "Lang", Json::stringValue, true, context).asString();
        const std::string text = Member(val, "Val", Json::stringValue, true, context).asString();
        // A repeated language, key and profile overwrites the earlier text, so the last one in the
        // file wins.
        m_dict[lang][key][profile] = text;
    }
}

bool TranslationDictionary::SetLanguage(const std::string& name)
{
    // The match is exact, including case; on a miss the language stays unchanged.
    if (std::find(m_languages.begin(), m_languages.end(), name) == m_languages.end())
        return false;
    m_language = name;
    return true;
}

bool TranslationDictionary::SetLanguageByIndex(int index)
{
    if (index < 0 || static_cast<size_t>(index) >= m_languages.size())
        return false;
    m_language = m_languages[static_cast<size_t>(index)];
    return true;
}

int TranslationDictionary::GetLanguageIndex(const std::string& name) const
{
    // An empty name asks for the current language. An unknown name gets the default language's
    // index.
    const std::string& wanted = name.empty() ? m_language : name;
    auto it = std::find(m_languages.begin(), m_languages.end(), wanted);
    if (it == m_languages.end())
        it = std::find(m_languages.begin(), m_languages.end(), m_defaultLanguage);
    return static_cast<int>(it - m_languages.begin());
}

void TranslationDictionary::GetVal4LangKey(const std::string& key, std::string& out) const
{
    // Cleared first so that no old text survives a miss. The key must therefore not be the same
    // string object as out; Translate passes a separate one.
    out.clear();
    const auto language = m_dict.find(m_language);
    if (language == m_dict.end())
        QelPKI2Exception::ThrowAndLog(
            101, Utils::MultiByte2WideChar(
                     "QelPKI2_GUI::GetVal4LangKey can't find dictionary for language [" + m_language + "]", "UTF-8"));
    const auto entry = language->second.find(key);
    if (entry == language->second.end())
        QelPKI2Exception::ThrowAndLog(101, Utils::MultiByte2WideChar("QelPKI2_GUI::GetVal4LangKey can't find value "
                                                                     "for language [" +
                                                                         m_language + "] and key [" + key + "]",
                                                                     "UTF-8"));
    // With current profile 2 and a key that has only profile 0, the text of profile 0 is used.
    auto profile = entry->second.find(m_currentProfile);
    if (profile == entry->second.end()) {
        Log::Debug() << "Translation for key '" << key << "' and profile " << m_currentProfile
                     << " not found, loading default profile translation.";
        profile = entry->second.find(0);
    }
    // If profile 0 is missing as well, the result is an empty text, not an exception.
    if (profile != entry->second.end())
        out = profile->second;
}

std::string TranslationDictionary::Translate(const std::string& key) const
{
    std::string text;
    GetVal4LangKey(key, text);
    return text;
}

qelstd::QelBasicString<wchar_t> TranslationDictionary::TranslateW(const std::string& key) const
{
    return Utils::MultiByte2QelStringW(qelstd::QelBasicString<char>(Translate(key)), "UTF-8");
}

std::wstring TranslationDictionary::TranslateFormatW(const std::string& key, const std::wstring& argument) const
{
    return ReplacePlaceholder(TranslateW(key), argument);
}

std::wstring ReplacePlaceholder(const std::wstring& text, const std::wstring& argument)
{
    // Only the first placeholder is filled, and one inside the argument is not expanded: "Delete
    // %s?" with "Key1" gives "Delete Key1?". A text without a placeholder is returned unchanged
    // and the argument is dropped.
    const size_t at = text.find(L"%s");
    if (at == std::wstring::npos)
        return text;
    return text.substr(0, at) + argument + text.substr(at + 2);
}

// The cast turns negative numbers into very large ones, so one comparison accepts exactly 0 to 3.
bool IsValidProfile(int profile) { return static_cast<unsigned>(profile) <= 3; }
bool IsZobrelProfile(int profile) { return profile == 1 || profile == 2; }
// This is profile 3, not the profile 0 that lookups fall back to.
bool IsDefaultProfile(int profile) { return profile == 3; }

} // namespace QelPKI2Lib
