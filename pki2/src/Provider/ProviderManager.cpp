#include "pki2/ProviderManager.h"

#include "pki2/QelPKI2_GUI.h"

namespace QelPKI2Lib {

ProviderManager& ProviderManager::GetInstance()
{
    static ProviderManager* manager = new ProviderManager(); // lives until the process ends
    return *manager;
}

void ProviderManager::EraseKeyCache()
{
    // The manager holds no provider yet: no cache to empty.
}

void ProviderManager::TestSystemDialogs(const qelstd::QelArray<unsigned char>& first,
                                        const qelstd::QelArray<unsigned char>& second)
{
    QelPKI2_GUI& gui = QelPKI2_GUI::GetInstance();
    gui.ShowCertSysDialog(second);
    const qelstd::QelVector<qelstd::QelArray<unsigned char>> both = {first, second};
    const int chosen = gui.SelectCertSysDialog(both);
    if (chosen >= 0)
        gui.ShowCertSysDialog(both[static_cast<size_t>(chosen)]);
}

} // namespace QelPKI2Lib
