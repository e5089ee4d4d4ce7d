#pragma once
// The card dialogs' texts: CardDlgTexts.json, one section per language.
// Every text is UTF-8.

#include <string>

namespace QelCardDialogs {

// Loads <folder>/CardDlgTexts.json and selects "English". False when the file
// cannot be read or parsed, or its root is not an object (a document loaded
// before stays).
bool LoadTexts(const std::string& folder);

// Makes the named section ("English", "Czech", "Slovak") current.
void SetLanguage(const std::string& section);

// The section of a configured language index: 1 "Czech", 2 "Slovak", any
// other "English".
std::string LanguageSection(int languageIndex);

// The text of `key` in the current section, or `key` itself when there is none.
std::string Translate(const std::string& key);

// The library's own texts. Those with arguments fill the text's numbered
// placeholders; a placeholder without argument stays as it is.
std::string CancelText();
std::string OkText();
std::string CharacterNotAllowedText(std::string character);
std::string EnterPinText(const std::string& secretName);
std::string PinLenOutOfRangeText(const std::string& label, int minimum, int maximum);
std::string PinsDontMatchText(const std::string& label);
std::string RequiredCharClassNotPresentText();
std::string VerifyPinText(const std::string& label);

} // namespace QelCardDialogs
