// The provider manager; here: the installed Tarnel card product's identity.
#pragma once

#include "pki2/Export.h"

#include <common/QelContainers.h>

#include <string>

namespace QelPKI2Lib {

class QELPKI2_EXPORT ProviderManager {
public:
    // Where the card product is found; the defaults are the product's own.
    struct ProductSettings {
        std::string upgradeCode = "{6E1C7D2A-5B0E-4E8F-9A63-2F4C1B7D9E10}";
        std::string uninstallKey = "SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\Tarnel Qel";
        // Below the ProgramData folder.
        std::string iniFile = "Qel Tarnel/Tarnel.ini";
    };
    static ProductSettings& Settings();

    // Empty when none is found; never throw.
    static qelstd::QelBasicString<wchar_t> GetTarnelName();
    static qelstd::QelBasicString<wchar_t> GetTarnelVersion();
};

} // namespace QelPKI2Lib
