// The slot monitor behind C_WaitForSlotEvent: waits for a supported card to
// be inserted into, or a card to be removed from, one of the readers that
// were attached at the last slot-list update, and keeps the pairs' card
// objects in step while it waits. A card that came or went before the wait
// began (its card object is out of step) is reported at once: no event is
// lost between two waits.
#pragma once

#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <set>

#include "platform/IWinSCard.h"

namespace Tarnel {
namespace Core {

class ReaderCardPairList;

class ReaderCardPairMon {
public:
    enum Result : int { Event = 1, NoEvent = 0, Cancelled = -1, Failed = -2 };

    ReaderCardPairMon() = default;
    virtual ~ReaderCardPairMon();
    ReaderCardPairMon(const ReaderCardPairMon&) = delete;
    ReaderCardPairMon& operator=(const ReaderCardPairMon&) = delete;

    // Blocks until an event (its slot ID is stored), a cancellation or a
    // failure. Several threads may wait at once, each on its own context.
    int Run_Std(ReaderCardPairList* list, uint32_t* slotId, int block);

    // Ends every wait in progress and returns once all waiters have left
    // (so that the pairs they use may then be destroyed); waits that start
    // later are cancelled at once until Reopen.
    void Cancel_Std();
    void Reopen();

    // Slice of one PC/SC status wait: a cancellation that falls between two
    // calls is seen at the next slice at the latest.
    static constexpr DWORD kWaitSliceMs = 1000;

private:
    bool Enter(SCARDCONTEXT context);
    void Leave(SCARDCONTEXT context);
    bool IsCancelled();

    std::mutex mutex_;
    std::condition_variable left_;
    std::set<SCARDCONTEXT> contexts_;
    bool cancelled_ = false;
};

} // namespace Core
} // namespace Tarnel
