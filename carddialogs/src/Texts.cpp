#include "carddialogs/Texts.h"

#include "DialogLog.h"
#include "TextsParser.h"

#include <fstream>

namespace QelCardDialogs {

namespace {

struct TextsState {
    nlohmann::json texts;
    nlohmann::json* current = nullptr;
};

TextsState& State()
{
    static TextsState state;
    return state;
}

} // namespace

bool LoadTexts(const std::string& folder)
{
    TextsState& state = State();
    try {
        std::ifstream in(folder + "/CardDlgTexts.json", std::ios::binary);
        if (!in)
            throw std::runtime_error("Cannot open " + folder + "/CardDlgTexts.json");
        nlohmann::json parsed = Detail::ParseTexts(in);
        if (!parsed.is_object())
            throw std::runtime_error("Texts file root is not an object");
        state.texts = std::move(parsed);
        state.current = &state.texts["English"];
        return true;
    } catch (...) {
        if (!state.texts.is_object())
            state.texts = nlohmann::json::object();
        state.current = &state.texts;
        return false;
    }
}

void SetLanguage(const std::string& section)
{
    TextsState& state = State();
    if (!state.texts.is_object())
        state.texts = nlohmann::json::object();
    state.current = &state.texts[section];
}

std::string LanguageSection(int languageIndex)
{
    switch (languageIndex) {
    case 1:
        return "Czech";
    case 2:
        return "Slovak";
    default:
        return "English";
    }
}

std::string Translate(const std::string& key)
{
    const TextsState& state = State();
    try {
        if (state.current == nullptr)
            throw std::logic_error("texts not loaded");
        const nlohmann::json& section = *state.current;
        return section.at(key).get<std::string>();
    } catch (const std::exception& e) {
        Detail::Log(Detail::LevelError, std::string("Caught exception in translation: ") + e.what());
        return key;
    }
}

} // namespace QelCardDialogs
