// The slot list: one reader-card pair per PC/SC reader name ever seen, the
// pair's handle being its slot ID. The list owns the pairs.
#pragma once

#include <cstdint>
#include <mutex>
#include <set>

#include "core/ReaderCardPair.h"
#include "lists/LockedList.h"

namespace Tarnel {
namespace Core {

class ReaderCardPairList {
public:
    ReaderCardPairList() = default;
    ~ReaderCardPairList();
    ReaderCardPairList(const ReaderCardPairList&) = delete;
    ReaderCardPairList& operator=(const ReaderCardPairList&) = delete;

    // A pair with a reader of that name; its slot ID, 0 on failure.
    uint32_t CreateReaderCardPair(const char* readerName);
    // Removes the pair and deletes it once no other thread holds it.
    void DestroyReaderCardPair(uint32_t slotId);
    // Slot ID of the pair with exactly that reader name; 0 when none.
    uint32_t FindReaderCardPair(const char* readerName);
    // The pair, locked when `lock` is set.
    ReaderCardPair* GetReaderCardPair(uint32_t slotId, bool lock);
    uint32_t GetFirst() { return list_.FirstHandle(); }
    uint32_t GetNext(uint32_t slotId) { return list_.NextHandle(slotId); }
    uint32_t Count() { return list_.Count(); }

    // Brings the list in step with PC/SC: pairs for new readers, attached
    // flags, card objects for inserted, changed and removed cards. With
    // refresh every card's cached data and PIN cache are dropped. Core
    // result: 0, 100 out of memory, 102 PC/SC failure, or the failing pair
    // operation's result.
    int32_t Update(bool refresh);

    // Whether the pair was listed by PC/SC at the last update.
    static bool IsAttached(const ReaderCardPair& pair) { return pair.listedMark != 0; }

    // Card objects replaced or dropped since the slot's sessions were last
    // closed for it: set by the update and the slot monitor, taken by the
    // provider, which closes the slot's sessions.
    void MarkCardChanged(uint32_t slotId);
    bool TakeCardChanged(uint32_t slotId);

private:
    Pkcs11::LockedList<ReaderCardPair> list_;
    std::mutex changedMutex_;
    std::set<uint32_t> changed_;
};

} // namespace Core
} // namespace Tarnel
