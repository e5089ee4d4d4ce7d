/*
 * Keeps the slots in step with the readers PC/SC reports. Update clears the attached marks, lists
 * the readers, finds or creates a pair for each name, refreshes its reader state and then makes,
 * replaces or drops its card object. Slots whose card object was dropped are noted in a separate
 * set, which the caller empties slot by slot through TakeCardChanged. A pair whose reader has gone
 * stays in the list with its slot ID but loses its cached PINs.
 */
#include "slots/ReaderCardPairList.h"

#include <cstring>
#include <new>
#include <string>
#include <vector>

#include "common/CoreResult.h"
#include "core/CardType.h"
#include "core/CoreLog.h"
#include "platform/IWinSCard.h"
#include "core/PinCache.h"
#include "platform/WinError.h"

namespace Tarnel {
namespace Core {

using namespace qelwin;

ReaderCardPairList::~ReaderCardPairList()
{
    // Each round detaches the first pair and deletes it, so FirstHandle moves on until it gives 0.
    for (uint32_t slotId = list_.FirstHandle(); slotId != 0; slotId = list_.FirstHandle())
        delete list_.Detach(slotId);
}

uint32_t ReaderCardPairList::CreateReaderCardPair(const char* readerName)
{
    CoreLogInfo(GetCoreLogTarget(), "ReaderCardPairList::CreateReaderCardPair('%s')",
                readerName != nullptr ? readerName : "(null)");
    ReaderCardPair* pair = new (std::nothrow) ReaderCardPair();
    uint32_t slotId = 0;
    // One test covers a failed allocation, a missing name and a reader that cannot be created: the
    // slot ID then stays 0 and the pair, null or not, is deleted below.
    if (pair != nullptr && readerName != nullptr &&
        pair->CreateReader(pair->DetectReaderType(readerName), readerName) == OK)
        slotId = list_.Add(pair);
    if (slotId == 0) {
        delete pair;
        CoreLogError(GetCoreLogTarget(), "ReaderCardPairList::CreateReaderCardPair() => LIST_ITEM_INVALID_HANDLE");
        return 0;
    }
    CoreLogInfo(GetCoreLogTarget(), "ReaderCardPairList::CreateReaderCardPair() => 0x%lX",
                static_cast<unsigned long>(slotId));
    return slotId;
}

void ReaderCardPairList::DestroyReaderCardPair(uint32_t slotId)
{
    list_.Destroy(slotId);
    {
        // The mark goes with the pair, so none is left behind for a slot ID that no longer has
        // one.
        std::lock_guard<std::mutex> guard(changedMutex_);
        changed_.erase(slotId);
    }
    CoreLogInfo(GetCoreLogTarget(), "ReaderCardPairList::DestroyReaderCardPair()");
}

uint32_t ReaderCardPairList::FindReaderCardPair(const char* readerName)
{
    CoreLogInfo(GetCoreLogTarget(), "ReaderCardPairList::FindReaderCardPair('%s')",
                readerName != nullptr ? readerName : "(null)");
    uint32_t found = 0;
    if (readerName != nullptr) {
        std::lock_guard<std::recursive_mutex> guard(list_.Mutex());
        for (uint32_t slotId : list_.Handles()) {
            ReaderCardPair* pair = list_.Get(slotId, false);
            if (pair != nullptr && pair->GetReader() != nullptr &&
                std::strcmp(pair->GetReader()->GetName(), readerName) == 0) {
                found = slotId;
                break;
            }
        }
    }
    if (found != 0)
        CoreLogInfo(GetCoreLogTarget(), "ReaderCardPairList::FindReaderCardPair() => 0x%lX",
                    static_cast<unsigned long>(found));
    else
        CoreLogInfo(GetCoreLogTarget(), "ReaderCardPairList::FindReaderCardPair() => LIST_ITEM_INVALID_HANDLE");
    return found;
}

ReaderCardPair* ReaderCardPairList::GetReaderCardPair(uint32_t slotId, bool lock)
{
    CoreLogInfo(GetCoreLogTarget(), "ReaderCardPairList::GetReaderCardPair(0x%X, %d)", slotId, lock ? 1 : 0);
    ReaderCardPair* pair = list_.Get(slotId, lock);
    // On 64-bit builds the log shows just the low 32 bits of the pointer.
    CoreLogAtLevel(GetCoreLogTarget(), pair != nullptr ? 3 : 1, "ReaderCardPairList::GetReaderCardPair() => 0x%X",
                   static_cast<unsigned>(reinterpret_cast<uintptr_t>(pair)));
    return pair;
}

void ReaderCardPairList::MarkCardChanged(uint32_t slotId)
{
    std::lock_guard<std::mutex> guard(changedMutex_);
    changed_.insert(slotId);
}

bool ReaderCardPairList::TakeCardChanged(uint32_t slotId)
{
    std::lock_guard<std::mutex> guard(changedMutex_);
    // Tests and clears the mark in one step under the mutex: of two threads asking for the same
    // slot, one gets true.
    return changed_.erase(slotId) != 0;
}

namespace {

void DropCard(ReaderCardPair& pair)
{
    // The PIN cache belongs to the pair, not the card object, so it has to be cleared separately
    // or PINs of the old card would outlive it.
    pair.GetPinCache()->Clear();
    pair.DestroyCard();
}

// Steps e to f of an update for one attached pair (locked by the caller).
int32_t UpdatePair(ReaderCardPairList& list, uint32_t slotId, ReaderCardPair& pair, bool changed, bool refresh)
{
    // Read once, after Update has refreshed the reader state. States up to CardStateMute are
    // handled as having no usable card; those above it lead to card detection.
    const uint32_t state = pair.GetCardState();
    if (!pair.HasNoCard()) {
        if (!changed) {
            // The reader may report no change although its state now points to another card type
            // than the card object has; that counts as a change too.
            const uint32_t typeNow = CardTypeFromReaderState(pair.GetReader()->GetReaderState(false));
            if (typeNow != pair.GetCardType()) {
                CoreLogInfo(GetCoreLogTarget(), "Changing the type of card: %s => %s",
                            CardTypeName(pair.GetCardType()), CardTypeName(typeNow));
                changed = true;
            }
        }
        if (!changed) {
            // A refresh keeps the card object and drops what was cached for it. A changed card
            // needs no such step, as DropCard below discards the object and the PINs.
            if (refresh) {
                pair.GetPinCache()->Clear();
                pair.InvalidateCardData();
            }
            if (state <= CardStateMute) {
                DropCard(pair);
                list.MarkCardChanged(slotId);
            }
            return OK;
        }
        DropCard(pair);
        list.MarkCardChanged(slotId);
    }
    // Reached with no card object, either from the start or after the drop above. A swapped card
    // is thus dropped and made anew in one pass, while a removed one stops here. An unknown type
    // is no error: the pair stays without a card object and detection runs again at the next
    // update.
    if (state > CardStateMute) {
        const uint32_t type = pair.DetectCardType();
        if (type != CardTypeUnknown) {
            const int32_t result = pair.CreateCard(type);
            if (result != OK)
                return result;
        }
    }
    return OK;
}

} // namespace

int32_t ReaderCardPairList::Update(bool refresh)
{
    CoreLogInfo(GetCoreLogTarget(), "ReaderCardPairList::Update()");
    // Held for the whole update. FindReaderCardPair locks the same mutex again inside the loop,
    // which works because it is recursive.
    std::lock_guard<std::recursive_mutex> guard(list_.Mutex());
    for (uint32_t slotId : list_.Handles()) {
        // Marks start at 0 and are set again just for readers reached in the listing below, so a
        // pair left at 0 counts as detached.
        if (ReaderCardPair* pair = list_.Get(slotId, false))
            pair->listedMark = 0;
    }

    int32_t result = OK;
    IWinSCard& scard = GetSCardInterface();
    SCARDCONTEXT context = 0;
    LONG rv = scard.SCardEstablishContext(SCARD_SCOPE_USER, nullptr, nullptr, &context);
    // A stopped service or an empty reader list leaves the result at OK: the update succeeds and
    // the known pairs end up detached.
    if (rv == SCARD_E_NO_SERVICE) {
        CoreLogWarning(GetCoreLogTarget(), "Smartcard service not running (SCardEstablishContext, 0x%lX)",
                       static_cast<unsigned long>(static_cast<uint32_t>(rv)));
    } else if (rv != SCARD_S_SUCCESS) {
        CoreLogError(GetCoreLogTarget(), "SCardEstablishContext failed, 0x%lX",
                     static_cast<unsigned long>(static_cast<uint32_t>(rv)));
        result = ERR_SCARD_FCE_FAILED;
    } else {
        char* readers = nullptr;
        // With SCARD_AUTOALLOCATE, PC/SC allocates the buffer and stores its address through the
        // third argument, hence the cast. It must go back through SCardFreeMemory while the
        // context is still valid.
        DWORD length = SCARD_AUTOALLOCATE;
        rv = scard.SCardListReaders(context, nullptr, reinterpret_cast<char*>(&readers), &length);
        if (rv == SCARD_E_NO_READERS_AVAILABLE) {
            CoreLogWarning(GetCoreLogTarget(), "No readers available (SCardListReaders, 0x%lX)",
                           static_cast<unsigned long>(static_cast<uint32_t>(rv)));
        } else if (rv != SCARD_S_SUCCESS) {
            CoreLogError(GetCoreLogTarget(), "SCardListReaders failed, 0x%lX",
                         static_cast<unsigned long>(static_cast<uint32_t>(rv)));
            result = ERR_SCARD_FCE_FAILED;
        } else {
            std::vector<std::string> names;
            // The names lie one after another, each ended by a null byte, with an empty name
            // closing the list: "A\0B\0\0" yields A, then B, and stops at the last null.
            for (const char* name = readers; name != nullptr && length > 0 && *name != '\0';
                 name += std::strlen(name) + 1)
                names.emplace_back(name);
            for (const std::string& name : names) {
                uint32_t slotId = FindReaderCardPair(name.c_str());
                if (slotId == 0)
                    slotId = CreateReaderCardPair(name.c_str());
                ReaderCardPair* pair = slotId != 0 ? list_.Get(slotId, true) : nullptr;
                if (pair == nullptr) {
                    // CreateReaderCardPair gives 0 for whatever went wrong, so a failure to make
                    // the pair is reported as out of memory.
                    result = ERR_NO_MEMORY;
                    break;
                }
                pair->listedMark = 1;
                bool changed = false;
                result = pair->GetReader()->UpdateReaderState(context, &changed);
                // Runs with the pair locked. A failure ends the loop after the unlock, and readers
                // later in the listing keep mark 0 until a following update reaches them.
                if (result == OK)
                    result = UpdatePair(*this, slotId, *pair, changed, refresh);
                pair->Unlock();
                if (result != OK)
                    break;
            }
        }
        if (readers != nullptr)
            scard.SCardFreeMemory(context, readers);
        scard.SCardReleaseContext(context);
    }

    for (uint32_t slotId : list_.Handles()) {
        ReaderCardPair* pair = list_.Get(slotId, true);
        if (pair == nullptr)
            continue;
        // The pair itself stays, so a reader plugged in again under the same name gets its old
        // slot ID back through FindReaderCardPair.
        if (!IsAttached(*pair))
            pair->GetPinCache()->Clear();
        pair->Unlock();
    }
    CoreLogAtLevel(GetCoreLogTarget(), CoreResultLogLevel(result), "ReaderCardPairList::Update() => %d", result);
    return result;
}

} // namespace Core
} // namespace Tarnel
