/*
 * Waits until a card is inserted or removed in one of the attached readers, updates that slot's
 * card object and returns the slot. Run_Std takes a snapshot of the readers, handles differences
 * between their present state and the known card objects first, and then waits in short slices. No
 * pair is locked during a wait, just while its card is updated. Each run registers its PC/SC
 * context, so that Cancel_Std can interrupt it from another thread and wait until it has left.
 * After a cancel, new runs are refused until Reopen is called.
 */
#include "slots/ReaderCardPairMon.h"

#include <string>
#include <vector>

#include "common/CoreResult.h"
#include "core/CardType.h"
#include "core/CoreLog.h"
#include "core/PinCache.h"
#include "core/ReaderCardPair.h"
#include "platform/WinError.h"
#include "slots/ReaderCardPairList.h"

namespace Tarnel {
namespace Core {

using namespace qelwin;

namespace {

// The values index the table in EventName, so both must keep the same order. Run_Std raises just
// the card inserted and card removed events.
enum SlotEvent { EventNone = 0, EventReaderHotPlug, EventCardInserted, EventCardRemoved, EventReaderAttached,
                 EventReaderDetached };

const char* EventName(int event)
{
    static const char* const names[] = {"EventNone", "EventReaderHotPlug", "EventCardInserted", "EventCardRemoved",
                                        "EventReaderAttached", "EventReaderDetached"};
    return event >= 0 && event <= 5 ? names[event] : "???";
}

bool Present(DWORD state)
{
    return (state & SCARD_STATE_PRESENT) != 0;
}

// The caller holds the pair's lock. The mark tells the provider to close the slot's sessions,
// which belong to the card that is gone.
void DropCard(ReaderCardPairList& list, uint32_t slotId, ReaderCardPair& pair)
{
    pair.GetPinCache()->Clear();
    pair.DestroyCard();
    list.MarkCardChanged(slotId);
}

// A recognised card gets its card object; true when it has one now.
bool MakeCard(ReaderCardPairList& list, uint32_t slotId, ReaderCardPair& pair)
{
    // An old card object is dropped before detection, so when the new card is not recognised the
    // slot is left empty and marked, although the result is false.
    if (!pair.HasNoCard())
        DropCard(list, slotId, pair);
    const uint32_t type = pair.DetectCardType();
    if (type == CardTypeUnknown || pair.CreateCard(type) != OK)
        return false;
    list.MarkCardChanged(slotId);
    return true;
}

unsigned long Code(LONG rv)
{
    return static_cast<unsigned long>(static_cast<uint32_t>(rv));
}

} // namespace

ReaderCardPairMon::~ReaderCardPairMon()
{
    Cancel_Std();
}

bool ReaderCardPairMon::Enter(SCARDCONTEXT context)
{
    std::lock_guard<std::mutex> guard(mutex_);
    // Checked under the same mutex that Cancel_Std holds while it sets the flag: a run is either
    // refused here or registered in time to be cancelled and waited for.
    if (cancelled_)
        return false;
    contexts_.insert(context);
    return true;
}

void ReaderCardPairMon::Leave(SCARDCONTEXT context)
{
    std::lock_guard<std::mutex> guard(mutex_);
    contexts_.erase(context);
    // Wakes Cancel_Std, which waits for the set of contexts to become empty.
    left_.notify_all();
}

bool ReaderCardPairMon::IsCancelled()
{
    std::lock_guard<std::mutex> guard(mutex_);
    return cancelled_;
}

// Must not be called from the thread that is inside Run_Std: it waits for that run to leave, which
// then could not happen.
void ReaderCardPairMon::Cancel_Std()
{
    std::unique_lock<std::mutex> guard(mutex_);
    cancelled_ = true;
    if (!contexts_.empty())
        CoreLogInfo(GetCoreLogTarget(), "ReaderCardPairMon::Cancel_Std()");
    for (SCARDCONTEXT context : contexts_)
        GetSCardInterface().SCardCancel(context);
    // The wait releases the mutex, so that runs can get into Leave and IsCancelled meanwhile. On
    // return no run is registered, and the flag still keeps new ones out.
    left_.wait(guard, [this] { return contexts_.empty(); });
}

void ReaderCardPairMon::Reopen()
{
    std::lock_guard<std::mutex> guard(mutex_);
    cancelled_ = false;
}

int ReaderCardPairMon::Run_Std(ReaderCardPairList* list, uint32_t* slotId, int block)
{
    CoreLogInfo(GetCoreLogTarget(), "ReaderCardPairMon::Run_Std(%p, 0x%X, %d)", static_cast<void*>(list),
                slotId != nullptr ? *slotId : 0u, block);
    // Only the blocking mode is supported; a call with block 0 fails at once.
    if (list == nullptr || block == 0) {
        CoreLogError(GetCoreLogTarget(), "ReaderCardPairMon::Run_Std() => %d", Failed);
        return Failed;
    }
    IWinSCard& scard = GetSCardInterface();
    SCARDCONTEXT context = 0;
    LONG rv = scard.SCardEstablishContext(SCARD_SCOPE_USER, nullptr, nullptr, &context);
    if (rv != SCARD_S_SUCCESS) {
        CoreLogError(GetCoreLogTarget(), "SCardEstablishContext() => 0x%lX", Code(rv));
        CoreLogError(GetCoreLogTarget(), "ReaderCardPairMon::Run_Std() => %d", Failed);
        return Failed;
    }
    if (!Enter(context)) {
        scard.SCardReleaseContext(context);
        CoreLogError(GetCoreLogTarget(), "ReaderCardPairMon::Run_Std() => %d", Cancelled);
        return Cancelled;
    }

    std::vector<std::string> names;
    std::vector<uint32_t> slots;
    // The readers are fixed for the whole run. One attached later is not watched until Run_Std is
    // called again.
    for (uint32_t id = list->GetFirst(); id != 0; id = list->GetNext(id)) {
        ReaderCardPair* pair = list->GetReaderCardPair(id, true);
        if (pair == nullptr)
            continue;
        if (pair->GetReader() != nullptr && ReaderCardPairList::IsAttached(*pair)) {
            names.emplace_back(pair->GetReader()->GetName());
            slots.push_back(id);
            CoreLogInfo(GetCoreLogTarget(), "Reader [%s] (0x%X)", names.back().c_str(), id);
        }
        pair->Unlock();
    }
    std::vector<SCARD_READERSTATEA> states(names.size());
    for (size_t i = 0; i < names.size(); ++i) {
        // The state points into the string held by names, so names must not change or go away
        // while states is in use.
        states[i].szReader = names[i].c_str();
        states[i].pvUserData = reinterpret_cast<void*>(static_cast<uintptr_t>(slots[i]));
        // SCARD_STATE_UNAWARE makes the first query, with timeout 0, return the present state of
        // each reader without waiting.
        states[i].dwCurrentState = SCARD_STATE_UNAWARE;
    }

    int result = NoEvent;
    uint32_t eventSlot = 0;
    const DWORD count = static_cast<DWORD>(states.size());
    if (states.empty()) {
        CoreLogWarning(GetCoreLogTarget(), "No readers");
        result = Failed;
    } else if ((rv = scard.SCardGetStatusChange(context, 0, states.data(), count)) != SCARD_S_SUCCESS &&
               rv != SCARD_E_TIMEOUT) {
        CoreLogError(GetCoreLogTarget(), "SCardGetStatusChange(#1) => 0x%lX", Code(rv));
        result = Failed;
    } else {
        // A card that came or went since the last look (between two waits,
        // or before this wait had its first state) is an event not yet
        // reported: the first one found ends the wait at once, as a change
        // seen while waiting would.
        for (size_t i = 0; i < states.size(); ++i) {
            states[i].dwCurrentState = states[i].dwEventState;
            ReaderCardPair* pair = list->GetReaderCardPair(slots[i], true);
            if (pair == nullptr)
                continue;
            // A mute card counts as absent, since no card object can be made for it.
            const bool present = Present(states[i].dwEventState) && !(states[i].dwEventState & SCARD_STATE_MUTE);
            // True when the reader and the pair disagree. A card present with no card object gives
            // true == true and is handled as inserted; a card present with an object gives false
            // == true and is skipped. The reader state is then refreshed, as card detection relies
            // on it.
            if (pair->GetReader() != nullptr && pair->HasNoCard() == present &&
                pair->GetReader()->UpdateReaderState(context, nullptr) == OK) {
                bool reported = true;
                if (present)
                    reported = MakeCard(*list, slots[i], *pair);
                else
                    DropCard(*list, slots[i], *pair);
                // The loop goes on after the first event: later slots still get their cards made
                // or dropped and are marked, but just the first slot is returned. An unrecognised
                // card is not reported, so it does not end the wait.
                if (reported && result != Event) {
                    CoreLogInfo(GetCoreLogTarget(), "Event=%s, handle=0x%X",
                                EventName(present ? EventCardInserted : EventCardRemoved), slots[i]);
                    eventSlot = slots[i];
                    result = Event;
                }
            }
            pair->Unlock();
        }
        while (result != Event) {
            rv = scard.SCardGetStatusChange(context, kWaitSliceMs, states.data(), count);
            if (rv == SCARD_E_TIMEOUT) {
                // SCardCancel acts on a wait that is pending. A cancel that falls between two
                // waits is noticed here, at the end of the next slice.
                if (IsCancelled()) {
                    result = Cancelled;
                    break;
                }
                continue;
            }
            if (rv == SCARD_E_CANCELLED) {
                result = Cancelled;
                break;
            }
            if (rv != SCARD_S_SUCCESS) {
                if (rv == SCARD_E_NO_READERS_AVAILABLE)
                    CoreLogError(GetCoreLogTarget(),
                                 "SCardGetStatusChange(#2) => 0x%lX - SCARD_E_NO_READERS_AVAILABLE (reader unplugged)",
                                 Code(rv));
                else
                    CoreLogError(GetCoreLogTarget(), "SCardGetStatusChange(#2) => 0x%lX", Code(rv));
                result = Failed;
                break;
            }
            int event = EventNone;
            size_t index = 0;
            for (; index < states.size(); ++index) {
                SCARD_READERSTATEA& state = states[index];
                if (!(state.dwEventState & SCARD_STATE_CHANGED))
                    continue;
                const bool before = Present(state.dwCurrentState);
                const bool now = Present(state.dwEventState);
                // The new state becomes the base for the next wait; otherwise the same change
                // would make it return at once again and again.
                state.dwCurrentState = state.dwEventState;
                if (now && !before)
                    event = EventCardInserted;
                else if (!now && before)
                    event = EventCardRemoved;
                // Readers after this one keep their old base state, so if the run goes on, the
                // next wait returns at once for their changes.
                if (event != EventNone)
                    break;
            }
            // The change was not about a card coming or going, for example another program
            // connecting to it, so the wait goes on.
            if (event == EventNone)
                continue;
            CoreLogInfo(GetCoreLogTarget(), "Event=%s, handle=0x%X", EventName(event), slots[index]);
            ReaderCardPair* pair = list->GetReaderCardPair(slots[index], true);
            if (pair == nullptr)
                continue;
            bool reported = false;
            if (pair->GetReader() != nullptr && pair->GetReader()->UpdateReaderState(context, nullptr) == OK) {
                if (event == EventCardInserted) {
                    reported = MakeCard(*list, slots[index], *pair);
                } else {
                    if (!pair->HasNoCard())
                        DropCard(*list, slots[index], *pair);
                    // A removal is reported even when the pair had no card object left to drop,
                    // unlike an insertion, which needs a recognised card.
                    reported = true;
                }
            }
            pair->Unlock();
            if (reported) {
                eventSlot = slots[index];
                result = Event;
                break;
            }
        }
    }

    // The context is taken off the set before it is released, so Cancel_Std never calls
    // SCardCancel on a released one.
    Leave(context);
    scard.SCardReleaseContext(context);
    if (result < 0) {
        CoreLogError(GetCoreLogTarget(), "ReaderCardPairMon::Run_Std() => %d", result);
    } else {
        // The caller's slot is written for a result that is not negative; after a failure or a
        // cancel it keeps its old value.
        if (slotId != nullptr)
            *slotId = eventSlot;
        CoreLogInfo(GetCoreLogTarget(), "ReaderCardPairMon::Run_Std() => %d, readerCardPairHandle=0x%X", result,
                    eventSlot);
    }
    return result;
}

} // namespace Core
} // namespace Tarnel
