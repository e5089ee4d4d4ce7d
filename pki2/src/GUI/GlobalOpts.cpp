/*
 * Holds the one shared options object, created on first use, and loads its translated texts.
 */
#include "pki2/GlobalOpts.h"

namespace QelPKI2Lib {

GlobalOpts& GlobalOpts::GetInstance()
{
    static GlobalOpts instance;
    return instance;
}

GlobalOpts::~GlobalOpts() = default;

bool GlobalOpts::LoadGuiTexts(const std::string& folder)
{
    // The name is appended as is, so a non-empty folder must end with a separator. Only a file
    // that cannot be opened leads to the second path; malformed content throws.
    if (m_dictionary.LoadFile(folder + "GUI_texts.json"))
        return true;
    return m_dictionary.LoadFile(folder + "../../../res/all/GUI_texts.json");
}

} // namespace QelPKI2Lib
