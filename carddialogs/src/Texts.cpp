/*
 * Keeps the translated texts as one JSON tree with a section per language and looks keys up in the
 * selected section. LoadTexts fills the tree and selects English, and SetLanguage moves the
 * selection. The named text functions go through Translate, and some then fill placeholders.
 */
#include "carddialogs/Texts.h"

#include "DialogLog.h"
#include "TextsParser.h"
#include "core/Placeholders.h"

#include <fstream>

namespace QelCardDialogs {

namespace {

struct TextsState {
    nlohmann::json texts;
    // Points into `texts`, so it must be set again whenever the tree is replaced. Null until a
    // load or SetLanguage.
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
        // A missing section is created as null here, and lookups in it then fall back to the key.
        state.current = &state.texts["English"];
        return true;
    } catch (...) {
        if (!state.texts.is_object())
            state.texts = nlohmann::json::object();
        // The root holds sections, not texts, so a key such as "Cancel" is sought among the
        // section names.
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

// An unloaded tree, a missing key and a value that is not a string all end the same way: the error
// is logged and the key itself is returned.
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

std::string CancelText()
{
    return Translate("Cancel");
}

std::string OkText()
{
    return Translate("Ok");
}

std::string CharacterNotAllowedText(std::string character)
{
    return Tarnel::Core::SubstitutePlaceholders(Translate("CharacterNotAllowed"), character);
}

std::string EnterPinText(const std::string& secretName)
{
    return Tarnel::Core::SubstitutePlaceholders(Translate("EnterPin"), secretName);
}

std::string PinLenOutOfRangeText(const std::string& label, int minimum, int maximum)
{
    // Equal limits use a text with one number: 4 and 4 read as "4 digits", not "4 to 4".
    const char* key = minimum == maximum ? "PinLenOutOfRangeSameMinMax" : "PinLenOutOfRangeDifferentMinMax";
    return Tarnel::Core::SubstitutePlaceholders(Translate(key), label, minimum, maximum);
}

std::string PinsDontMatchText(const std::string& label)
{
    return Tarnel::Core::SubstitutePlaceholders(Translate("PinsDontMatch"), label);
}

std::string RequiredCharClassNotPresentText()
{
    return Translate("RequiredCharClassNotPresent");
}

std::string VerifyPinText(const std::string& label)
{
    return Tarnel::Core::SubstitutePlaceholders(Translate("VerifyPin"), label);
}

} // namespace QelCardDialogs
