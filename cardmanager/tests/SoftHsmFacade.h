// The card facade on the softhsm2 token of a label: the token's reader made
// current and its card opened.
#pragma once

#include "workers/PKCS11Interface.h"

#include "certmgr/Reader.h"

#include <string>

// False when no reader holds that token or its card does not open.
inline bool SelectSoftHsmToken(PKCS11Interface& facade, const std::string& label)
{
    auto& readers = facade.GetReaders(true, true);
    for (size_t i = 0; i < readers.size(); ++i) {
        if (readers[i]->GetSlotInfo().IsTokenPresent() &&
            readers[i]->GetTokenInfo().label == std::wstring(label.begin(), label.end()))
            return facade.setReader(static_cast<int>(i)) && facade.getCard();
    }
    return false;
}
