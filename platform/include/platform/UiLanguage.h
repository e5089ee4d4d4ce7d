// The user's interface language as a Windows language identifier
// (GetUserDefaultUILanguage / GetUserDefaultLangID), taken from the locale
// environment (LC_ALL, LC_MESSAGES, LANG).
#pragma once

#include <cstdint>

namespace qelwin {

// 0 when the locale names no language this table knows.
uint16_t UserDefaultUILanguage();
uint16_t UserDefaultLangID();

} // namespace qelwin
