// The error number with which a smart-card store refuses to open (0: it
// opened or answered false).
#pragma once

#include "library/X509WinCardStore.h"

#include <crypt2/CryptException.h>

inline int OpenErrorOf(QelCrypt2Lib::X509WinCardStore& store)
{
    try {
        store.Open();
    } catch (const QelCrypt2Lib::CryptException& e) {
        return e.GetErrorNumber();
    }
    return 0;
}
