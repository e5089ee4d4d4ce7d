// The in-process card context of the system's other modules.
#include <cstdlib>
#include <cstring>

#include "MinidriverErrors.h"
#include "MinidriverLog.h"
#include "common/QelLog.h"
#include "platform/IWinSCard.h"
#include "minidriver/QelTarnelMinidriver.h"
#include "platform/WinError.h"

#ifndef QEL_MINIDRIVER_REVISION
#define QEL_MINIDRIVER_REVISION "000000000000 1970-01-01T00:00:00+00:00"
#endif

namespace {

namespace w = qelwin;

void* ModuleAlloc(size_t size)
{
    return std::malloc(size);
}

void* ModuleReAlloc(void* address, size_t size)
{
    return std::realloc(address, size);
}

void ModuleFree(void* address)
{
    std::free(address);
}

w::WCHAR g_emptyCardName[1] = {0};

} // namespace

extern "C" int32_t QelTarnelMinidriver_GetCardContext(const char* readerName, w::PCARD_DATA cardData)
{
    MD_FUNC_SCOPE("QelTarnelMinidriver_GetCardContext", 4);
    QelLog::LogInfo() << "readerName: " << (readerName != nullptr ? readerName : "<NULL>")
                      << ", cardData: " << static_cast<const void*>(cardData);
    if (cardData == nullptr || readerName == nullptr)
        return w::SCARD_E_INVALID_PARAMETER;
    std::memset(cardData, 0, sizeof(*cardData));
    Tarnel::Core::IWinSCard& scard = Tarnel::Core::GetSCardInterface();
    w::LONG result = scard.SCardEstablishContext(w::SCARD_SCOPE_USER, nullptr, nullptr, &cardData->hSCardCtx);
    if (result != w::SCARD_S_SUCCESS) {
        QelLog::LogError() << "SCardEstablishContext failed with value " << result;
        return result;
    }
    w::DWORD protocol = 0;
    result = scard.SCardConnect(cardData->hSCardCtx, readerName, w::SCARD_SHARE_SHARED,
                                w::SCARD_PROTOCOL_T0 | w::SCARD_PROTOCOL_T1, &cardData->hScard, &protocol);
    if (result != w::SCARD_S_SUCCESS) {
        QelLog::LogError() << "SCardConnectA failed with value " << result;
        scard.SCardReleaseContext(cardData->hSCardCtx);
        std::memset(cardData, 0, sizeof(*cardData));
        return result;
    }
    w::DWORD atrLength = w::SCARD_AUTOALLOCATE;
    result = scard.SCardGetAttrib(cardData->hScard, w::SCARD_ATTR_ATR_STRING,
                                  reinterpret_cast<w::BYTE*>(&cardData->pbAtr), &atrLength);
    if (result != w::SCARD_S_SUCCESS) {
        QelLog::LogError() << "SCardGetAttrib failed with value " << result;
        scard.SCardDisconnect(cardData->hScard, w::SCARD_LEAVE_CARD);
        scard.SCardReleaseContext(cardData->hSCardCtx);
        std::memset(cardData, 0, sizeof(*cardData));
        return result;
    }
    cardData->cbAtr = atrLength;
    cardData->dwVersion = w::CARD_DATA_VERSION_SEVEN;
    cardData->pfnCspAlloc = &ModuleAlloc;
    cardData->pfnCspReAlloc = &ModuleReAlloc;
    cardData->pfnCspFree = &ModuleFree;
    cardData->pwszCardName = g_emptyCardName;
    const w::DWORD acquired = CardAcquireContext(cardData, 0);
    if (acquired != 0) {
        QelLog::LogError() << "CardAcquireContext failed with value " << static_cast<int32_t>(acquired);
        scard.SCardFreeMemory(cardData->hSCardCtx, cardData->pbAtr);
        scard.SCardDisconnect(cardData->hScard, w::SCARD_LEAVE_CARD);
        scard.SCardReleaseContext(cardData->hSCardCtx);
        std::memset(cardData, 0, sizeof(*cardData));
        return static_cast<int32_t>(acquired);
    }
    return 0;
}

extern "C" int32_t QelTarnelMinidriver_DestoryContext(w::PCARD_DATA cardData)
{
    if (cardData == nullptr)
        return w::SCARD_E_INVALID_PARAMETER;
    CardDeleteContext(cardData);
    Tarnel::Core::IWinSCard& scard = Tarnel::Core::GetSCardInterface();
    if (cardData->pbAtr != nullptr)
        scard.SCardFreeMemory(cardData->hSCardCtx, cardData->pbAtr);
    cardData->pbAtr = nullptr;
    scard.SCardDisconnect(cardData->hScard, w::SCARD_LEAVE_CARD);
    const int32_t result = scard.SCardReleaseContext(cardData->hSCardCtx);
    cardData->hScard = 0;
    cardData->hSCardCtx = 0;
    return result;
}

extern "C" MinidriverVersion* QelTarnelMinidriver_GetVersion(MinidriverVersion* version)
{
    if (version == nullptr)
        return nullptr;
    version->major = 1;
    version->minor = 1;
    version->build = 4;
    version->revision = 0;
    version->moduleName = "QelTarnelMinidriver";
    version->buildDate = __DATE__;
    version->buildTime = __TIME__;
    version->revisionText = QEL_MINIDRIVER_REVISION " (win64/gcc;manual)";
    return version;
}
