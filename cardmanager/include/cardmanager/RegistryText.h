// A text value of the registry as the card manager reads it (REG_SZ or
// REG_EXPAND_SZ).
#pragma once

#include "platform/Registry.h"

#include <QString>

// False (and `text` untouched) when the key or the value is missing or the
// value is not a text.
// Names and text in UTF-8.
bool readRegistryText(qelwin::HKEY root, const char* subKey, qelwin::REGSAM view, const char* name, QString& text);
