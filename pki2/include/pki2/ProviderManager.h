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

    // The process-wide manager, made on first use.
    static ProviderManager& GetInstance();
    // Empties the key caches of the providers the manager holds.
    void EraseKeyCache();
    // The details dialog of the second certificate, the selection over both,
    // then the details of the chosen one (DER certificates).
    static void TestSystemDialogs(const qelstd::QelArray<unsigned char>& first,
                                  const qelstd::QelArray<unsigned char>& second);

    // Empty when none is found; never throw.
    static qelstd::QelBasicString<wchar_t> GetTarnelName();
    static qelstd::QelBasicString<wchar_t> GetTarnelVersion();

private:
    ProviderManager() = default;
};

} // namespace QelPKI2Lib
