#include "MinidriverContext.h"

#include <cinttypes>
#include <cstdio>
#include <cstring>

#include "CardDataEntries.h"
#include "CardScopes.h"
#include "HexDump.h"
#include "MinidriverErrors.h"
#include "MinidriverLog.h"
#include "VirtualFileSystem.h"
#include "WideText.h"
#include "common/CoreResult.h"
#include "common/QelLog.h"
#include "platform/IWinSCard.h"
#include "platform/TextConv.h"
#include "platform/WinError.h"

namespace TarnelMinidriver {
namespace {

namespace w = qelwin;

constexpr w::DWORD kMaxAtrLength = 33;
constexpr w::DWORD kMinAtrLength = 3;

[[noreturn]] void RefuseAcquisition(int32_t result, const char* line)
{
    Tarnel::Core::CoreLogError(MinidriverLogTarget(), "%s", line);
    ThrowScardError(result);
}

// The ATR read from the card handle, in a PC/SC buffer given back at the end.
class CardAtr {
public:
    CardAtr(w::SCARDCONTEXT context, w::SCARDHANDLE card) : context_(context)
    {
        w::DWORD length = w::SCARD_AUTOALLOCATE;
        const w::LONG result = Tarnel::Core::GetSCardInterface().SCardGetAttrib(
            card, w::SCARD_ATTR_ATR_STRING, reinterpret_cast<w::BYTE*>(&buffer_), &length);
        if (result == w::SCARD_S_SUCCESS)
            length_ = length;
        else
            buffer_ = nullptr;
    }
    ~CardAtr()
    {
        if (buffer_ != nullptr)
            Tarnel::Core::GetSCardInterface().SCardFreeMemory(context_, buffer_);
    }
    CardAtr(const CardAtr&) = delete;
    CardAtr& operator=(const CardAtr&) = delete;

    const w::BYTE* Data() const { return buffer_; }
    w::DWORD Length() const { return length_; }

private:
    w::SCARDCONTEXT context_;
    w::BYTE* buffer_ = nullptr;
    w::DWORD length_ = 0;
};

} // namespace

MinidriverContext::MinidriverContext(w::PCARD_DATA cardData)
    : cspAlloc_(cardData->pfnCspAlloc), cspFree_(cardData->pfnCspFree), cspPadData_(cardData->pfnCspPadData)
{
    {
        MD_FUNC_SCOPE("TarnelMinidriver::MinidriverContext::MinidriverContext", 5);
        SyncWithCardData(cardData);
    }
    QelLog::LogDebug() << "Created MinidriverContext at " << static_cast<const void*>(this) << " with context "
                       << HexNumber(cardData->hSCardCtx) << " and handle " << HexNumber(cardData->hScard);
}

MinidriverContext::~MinidriverContext()
{
    QelLog::LogDebug() << "Deleting MinidriverContext at " << static_cast<const void*>(this);
}

void MinidriverContext::CardAcquireContext(w::PCARD_DATA cardData, w::DWORD flags)
{
    MD_FUNC_SCOPE("TarnelMinidriver::MinidriverContext::CardAcquireContext", 4);
    QelLog::LogInfo() << "dwFlags: " << flags;
    if (cardData == nullptr)
        RefuseAcquisition(w::SCARD_E_INVALID_PARAMETER, "MinidriverContext::CardAcquireContext() pCardData == NULL");
    const w::DWORD knownFlags = cardData->dwVersion >= w::CARD_DATA_VERSION_SEVEN
                                    ? w::CARD_SECURE_KEY_INJECTION_NO_CARD_MODE
                                    : 0;
    if ((flags & ~knownFlags) != 0)
        ThrowScardError(w::SCARD_E_INVALID_PARAMETER, "Unknown flags specified");
    if (flags != 0)
        RefuseAcquisition(w::SCARD_E_UNSUPPORTED_FEATURE,
               "MinidriverContext::CardAcquireContext() dwFlags & CARD_SECURE_KEY_INJECTION_NO_CARD_MODE");
    if (cardData->hSCardCtx == 0 || cardData->hScard == 0) {
        char line[160];
        std::snprintf(line, sizeof(line),
                      "MinidriverContext::CardAcquireContext() pCardData->hSCardCtx=0x%" PRIXPTR
                      ", pCardData->hScard=0x%" PRIXPTR,
                      cardData->hSCardCtx, cardData->hScard);
        RefuseAcquisition(w::SCARD_E_INVALID_HANDLE, line);
    }
    if (cardData->pbAtr == nullptr)
        RefuseAcquisition(w::SCARD_E_INVALID_PARAMETER, "MinidriverContext::CardAcquireContext() pCardData->pbAtr == NULL");
    if (cardData->pwszCardName == nullptr)
        RefuseAcquisition(w::SCARD_E_INVALID_PARAMETER,
               "MinidriverContext::CardAcquireContext() pCardData->pwszCardName == NULL");
    if (cardData->cbAtr > kMaxAtrLength || cardData->cbAtr < kMinAtrLength)
        RefuseAcquisition(w::SCARD_E_INVALID_PARAMETER,
               "MinidriverContext::CardAcquireContext() pCardData->cbAtr >= 0x22 || pCardData->cbAtr <= 0x2");
    if (cardData->pbAtr[0] == 0xFF || cardData->pbAtr[0] == 0x00)
        RefuseAcquisition(w::SCARD_E_UNKNOWN_CARD, "MinidriverContext::CardAcquireContext() pCardData->pbAtr[0] == 0xFF || "
                                        "pCardData->pbAtr[0] == 0x00");
    if (cardData->pfnCspAlloc == nullptr || cardData->pfnCspReAlloc == nullptr || cardData->pfnCspFree == nullptr) {
        char line[200];
        std::snprintf(line, sizeof(line),
                      "MinidriverContext::CardAcquireContext() pCardData->pfnCspAlloc=0x%p, "
                      "pCardData->pfnCspReAlloc=0x%p, pCardData->pfnCspFree=0x%p",
                      reinterpret_cast<void*>(cardData->pfnCspAlloc), reinterpret_cast<void*>(cardData->pfnCspReAlloc),
                      reinterpret_cast<void*>(cardData->pfnCspFree));
        RefuseAcquisition(w::SCARD_E_INVALID_PARAMETER, line);
    }
    if (cardData->dwVersion < w::MD_MINIMUM_VERSION_SUPPORTED) {
        char line[120];
        std::snprintf(line, sizeof(line),
                      "MinidriverContext::CardAcquireContext() pCardData->dwVersion=%u < MD_MINIMUM_VERSION_SUPPORTED",
                      cardData->dwVersion);
        RefuseAcquisition(static_cast<int32_t>(w::ERROR_REVISION_MISMATCH), line);
    }
    Tarnel::Core::CoreLogInfo(MinidriverLogTarget(),
                              "MinidriverContext::CardAcquireContext() dwFlags: %X, pCardData items: dwVersion=%X, "
                              "name=%s,hScard=0x%" PRIXPTR ", hSCardCtx=0x%" PRIXPTR,
                              flags, cardData->dwVersion, WideTextForLog(cardData->pwszCardName).c_str(),
                              cardData->hScard, cardData->hSCardCtx);
    Tarnel::Core::CoreLogInfo(MinidriverLogTarget(), "ATR: %s", HexDump(cardData->pbAtr, cardData->cbAtr).c_str());
    if (cardData->dwVersion > w::CARD_DATA_CURRENT_VERSION)
        cardData->dwVersion = w::CARD_DATA_CURRENT_VERSION;
    FillCardDataEntries(cardData, cardData->dwVersion);
    cardData->pvVendorSpecific = new MinidriverContext(cardData);
    Tarnel::Core::CoreLogAtLevel(MinidriverLogTarget(), 3, "MinidriverContext::CardAcquireContext() => 0x%X", 0u);
}

void MinidriverContext::CardDeleteContext(w::PCARD_DATA cardData)
{
    MD_FUNC_SCOPE("TarnelMinidriver::MinidriverContext::CardDeleteContext", 4);
    if (cardData == nullptr)
        ThrowScardError(w::SCARD_E_INVALID_PARAMETER);
    if (cardData->pvVendorSpecific != nullptr) {
        delete static_cast<MinidriverContext*>(cardData->pvVendorSpecific);
        cardData->pvVendorSpecific = nullptr;
    }
    Tarnel::Core::CoreLogAtLevel(MinidriverLogTarget(), 3, "MinidriverContext::CardDeleteContext() => 0x%X", 0u);
}

uint64_t MinidriverContext::SyncWithCardData(w::PCARD_DATA cardData)
{
    if (cardData->hSCardCtx == contextHandle_ && cardData->hScard == cardHandle_ && fileSystem_) {
        CatchUpWithFileSystem();
    } else {
        QelLog::LogInfo() << "Scard handles changed from " << HexNumber(contextHandle_) << ", "
                          << HexNumber(cardHandle_) << " to " << HexNumber(cardData->hSCardCtx) << ", "
                          << HexNumber(cardData->hScard);
        QelLog::LogInfo() << "ATR: " << HexDump(cardData->pbAtr, cardData->cbAtr);
        contextHandle_ = cardData->hSCardCtx;
        cardHandle_ = cardData->hScard;
        m_readerCardPair.DestroyCard();
        m_readerCardPair.DestroyReader();
        CardAtr retrieved(cardData->hSCardCtx, cardData->hScard);
        const w::BYTE* atr = cardData->pbAtr;
        w::DWORD atrLength = cardData->cbAtr;
        if (retrieved.Data() == nullptr) {
            QelLog::LogWarning() << "Failed to retrieve ATR string";
        } else {
            if (retrieved.Length() != cardData->cbAtr || cardData->pbAtr == nullptr ||
                std::memcmp(retrieved.Data(), cardData->pbAtr, retrieved.Length()) != 0)
                QelLog::LogWarning() << "Retrieved ATR is different from supplied ATR! Using retrieved ATR, which is: "
                                     << HexDump(retrieved.Data(), retrieved.Length());
            atr = retrieved.Data();
            atrLength = retrieved.Length();
        }
        RaiseCoreResult(m_readerCardPair.CreateReaderAndCard(cardData->hSCardCtx, cardData->hScard, atr, atrLength),
                        &m_readerCardPair, "m_readerCardPair.CreateReaderAndCard: Failed to create reader and card");
        OpenScope scope = OpenCard(m_readerCardPair);
        const std::string cardId = GetCardId(m_readerCardPair);
        if (cardId != cardId_ || !fileSystem_) {
            cardId_ = cardId;
            fileSystem_.reset();
            GetFileSystem();
        } else {
            RestoreCachedData();
        }
    }
    fileSystemStamp_ = fileSystem_->GetChangeStamp();
    return fileSystemStamp_;
}

std::string GetCardId(Tarnel::Core::ReaderCardPair& pair)
{
    OpenScope scope = OpenCard(pair);
    Tarnel::Core::CardNumberResult number = pair.LoadCardNumber32();
    if (number.result != Tarnel::Core::OK) {
        RaiseCoreResult(number.result, &pair, "Failed to get card number");
        ThrowScardError(w::SCARD_E_UNEXPECTED, "Got error from LoadCardNumber32, but it did not throw");
    }
    std::string cardId(number.number.begin(), number.number.end());
    QelLog::LogDebug() << "Got CardId: " << cardId;
    return cardId;
}

VirtualFileSystem& MinidriverContext::FileSystem()
{
    if (!fileSystem_)
        ThrowScardError(w::SCARD_E_UNEXPECTED);
    return *fileSystem_;
}

uint8_t* MinidriverContext::CopyToCspBuffer(const std::vector<uint8_t>& data)
{
    auto* buffer = static_cast<uint8_t*>(cspAlloc_(data.size()));
    if (buffer == nullptr)
        ThrowScardError(w::SCARD_E_NO_MEMORY);
    if (!data.empty())
        std::memcpy(buffer, data.data(), data.size());
    return buffer;
}

void MinidriverContext::CardQueryCapabilities(w::CARD_CAPABILITIES* capabilities)
{
    MD_FUNC_SCOPE("TarnelMinidriver::MinidriverContext::CardQueryCapabilities", 4);
    QelLog::LogInfo() << "pCardCapabilities=0x" << HexNumber(reinterpret_cast<uintptr_t>(capabilities));
    if (capabilities == nullptr)
        ThrowScardError(w::SCARD_E_INVALID_PARAMETER);
    if (capabilities->dwVersion != 0 && capabilities->dwVersion != 1) {
        Tarnel::Core::CoreLogError(MinidriverLogTarget(), "MinidriverContext::CardQueryCapabilities(): wrong version=0x%X",
                                   capabilities->dwVersion);
        ThrowScardError(static_cast<int32_t>(w::ERROR_REVISION_MISMATCH));
    }
    capabilities->dwVersion = 1;
    capabilities->fCertificateCompression = 1;
    capabilities->fKeyGen = 1;
    Tarnel::Core::CoreLogAtLevel(MinidriverLogTarget(), 3,
                                 "MinidriverContext::CardQueryCapabilities() ended successfully");
}

} // namespace TarnelMinidriver
