// The one entry wrapper: resynchronises the table's context with its card,
// runs the member operation and turns whatever it throws into the entry's
// result. No exception leaves it.
#pragma once

#include <cstdio>

#include "HexDump.h"
#include "MinidriverContext.h"
#include "MinidriverErrors.h"
#include "common/QelLog.h"
#include "platform/WinError.h"

namespace TarnelMinidriver {

template <typename Member, typename... Args>
qelwin::DWORD InvokeMinidriverFn(qelwin::PCARD_DATA cardData, Member member, Args... args)
{
    if (cardData == nullptr || cardData->pvVendorSpecific == nullptr) {
        QelLog::LogError() << "InvokeMinidriverFn was supplied an invalid context";
        return static_cast<qelwin::DWORD>(qelwin::SCARD_E_INVALID_PARAMETER);
    }
    auto* context = static_cast<MinidriverContext*>(cardData->pvVendorSpecific);
    QelLog::LogDebug() << "Invoking fn with cardData " << static_cast<const void*>(cardData) << ", context "
                       << static_cast<const void*>(context) << ", cCtx " << HexNumber(cardData->hSCardCtx)
                       << ", handle " << HexNumber(cardData->hScard);
    try {
        context->SyncWithCardData(cardData);
        (context->*member)(args...);
    } catch (...) {
        return ResultOfCurrentException();
    }
    QelLog::LogInfo() << "Function succeeded";
    return 0;
}

} // namespace TarnelMinidriver
