// The translated texts of the library's dialogs: language -> key -> profile
// -> UTF-8 text, loaded from a JSON translation file.
#pragma once

#include "pki2/Export.h"

#include <common/QelContainers.h>

#include <map>
#include <string>
#include <vector>

namespace Json {
class Value;
}

namespace QelPKI2Lib {

class QELPKI2_EXPORT TranslationDictionary {
public:
    TranslationDictionary();

    // False (logged) when the file cannot be opened; a bad file throws.
    bool LoadFile(const std::string& path);
    // Replaces the content; QelPKI2Exception 101 for bad JSON, 102 for a bad
    // structure (what was stored before the fault stays).
    void LoadDict(const std::string& text);

    bool SetLanguage(const std::string& name);
    bool SetLanguageByIndex(int index);
    int GetLanguageIndex(const std::string& name) const;
    const std::string& GetLanguage() const { return m_language; }
    const std::string& GetDefaultLanguage() const { return m_defaultLanguage; }
    void SetCurrentProfile(int profile) { m_currentProfile = profile; }

    void GetVal4LangKey(const std::string& key, std::string& out) const;
    std::string Translate(const std::string& key) const;
    qelstd::QelBasicString<wchar_t> TranslateW(const std::string& key) const;
    // The translation of a key that holds one "%s", with the argument put in
    // its place (the text is never used as a format).
    std::wstring TranslateFormatW(const std::string& key, const std::wstring& argument) const;

protected:
    std::map<std::string, std::map<std::string, std::map<int, std::string>>> m_dict;
    std::string m_defaultLanguage = "en_US";
    std::string m_language;
    std::vector<std::string> m_languages = {"cs_CZ", "sk_SK", "en_US"};
    int m_currentProfile = 0;

private:
    void StoreVals(const Json::Value& vals, const std::string& key, int profile, const char* context);
};

// "%s" of a text replaced by the argument, once; other text as it is.
QELPKI2_EXPORT std::wstring ReplacePlaceholder(const std::wstring& text, const std::wstring& argument);

bool IsValidProfile(int profile);
bool IsZobrelProfile(int profile);
bool IsDefaultProfile(int profile);

} // namespace QelPKI2Lib
