// The process-wide options that the host sets: GUI switches, silent flag,
// profile, code page and the translated texts.
#pragma once

#include "pki2/Export.h"
#include "pki2/TranslationDictionary.h"

#include <cstdint>
#include <string>

namespace QelPKI2Lib {

class QELPKI2_EXPORT GlobalOpts {
public:
    enum GuiFlags : uint32_t {
        ConfirmSignature = 1,
        NoDeleteContainerQuestion = 2,
        NoExportKeyQuestion = 4,
        NoChooseCardDialog = 8,
    };

    static GlobalOpts& GetInstance();
    virtual ~GlobalOpts();

    // Loads "GUI_texts.json" from the folder (ending with "/"), else from
    // "../../../res/all/" below it; an empty dictionary when neither opens.
    bool LoadGuiTexts(const std::string& folder);

    uint32_t m_guiFlags = 0;
    bool m_silent = false;
    int32_t m_profile = 0;
    std::string m_codePage = "CP1250";
    TranslationDictionary m_dictionary;

private:
    GlobalOpts() = default;
};

} // namespace QelPKI2Lib
