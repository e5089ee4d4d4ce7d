// Handle numbering and walking of the module's handle lists.
#include <gtest/gtest.h>

#include <memory>
#include <thread>
#include <vector>

#include "lists/LockableEntry.h"
#include "lists/LockedList.h"

using Tarnel::Pkcs11::LockableEntry;
using Tarnel::Pkcs11::LockedList;

namespace {

struct Entry : LockableEntry {
    explicit Entry(int* deleted = nullptr) : deleted_(deleted) {}
    ~Entry() override
    {
        if (deleted_ != nullptr)
            ++*deleted_;
    }
    int* deleted_;
};

// Owns its entries for the test.
struct Fixture {
    LockedList<Entry> list;
    std::vector<std::unique_ptr<Entry>> entries;
    uint32_t Add()
    {
        entries.push_back(std::make_unique<Entry>());
        return list.Add(entries.back().get());
    }
};

} // namespace

TEST(HandleList, HandlesContinueAcrossRemovals)
{
    Fixture f;
    EXPECT_EQ(f.Add(), 1u);
    f.list.Detach(1);
    EXPECT_EQ(f.Add(), 2u);
    EXPECT_EQ(f.Add(), 3u);
    EXPECT_FALSE(f.list.Contains(1));
    EXPECT_FALSE(f.list.Contains(0));
    EXPECT_EQ(f.list.FirstHandle(), 2u);
    EXPECT_EQ(f.list.NextHandle(2), 3u);
    EXPECT_EQ(f.list.NextHandle(3), 0u) << "the end";
    EXPECT_EQ(f.list.NextHandle(77), 0u) << "an unknown handle";
    EXPECT_EQ(f.list.NextHandle(0), 0u);
    EXPECT_EQ(f.list.Get(3, false), f.entries[2].get());
    EXPECT_EQ(f.list.Get(1, false), nullptr);
    EXPECT_EQ(f.list.FindHandle(f.entries[1].get()), 2u);
    EXPECT_EQ(f.list.FindHandle(nullptr), 0u);
    EXPECT_EQ(f.list.FindHandle(f.entries[0].get()), 0u);
}

TEST(HandleList, NumberingWrapsAndAFullListIssuesNothing)
{
    Fixture f;
    Entry shared;
    for (uint32_t i = 1; i <= 65535; ++i)
        ASSERT_EQ(f.list.Add(&shared), i);
    EXPECT_EQ(f.list.Add(&shared), 0u) << "65535 entries";
    EXPECT_EQ(f.list.LastHandle(), 65535u);
    f.list.Detach(1);
    f.list.Detach(7);
    EXPECT_EQ(f.list.Add(&shared), 1u) << "the numbering wraps";
    EXPECT_EQ(f.list.Add(&shared), 7u);
    EXPECT_EQ(f.list.Add(&shared), 0u);
}

TEST(HandleList, DestroyWaitsForTheHolderWithoutBlockingTheList)
{
    LockedList<Entry> list;
    int deleted = 0;
    const uint32_t held = list.Add(new Entry(&deleted));
    const uint32_t other = list.Add(new Entry(&deleted));
    Entry* entry = list.Get(held, true);
    ASSERT_NE(entry, nullptr);
    EXPECT_EQ(entry->LockDepth(), 1u);
    std::thread destroyer([&] { list.Destroy(held); });
    // The holder can still use the list while the destroyer waits for it.
    while (list.Contains(held))
        std::this_thread::yield();
    Entry* second = list.Get(other, true);
    ASSERT_NE(second, nullptr);
    second->Unlock();
    EXPECT_EQ(deleted, 0);
    entry->Unlock();
    destroyer.join();
    EXPECT_EQ(deleted, 1);
    EXPECT_TRUE(list.Destroy(other));
    EXPECT_FALSE(list.Destroy(other));
    EXPECT_EQ(deleted, 2);
}

// A lock level handed to a new holder is released once, by that holder.
TEST(HandleList, MovedEntryLockReleasesItsLevelOnce)
{
    Entry entry;
    entry.Lock();
    {
        Tarnel::Pkcs11::EntryLock<Entry> first(&entry);
        {
            Tarnel::Pkcs11::EntryLock<Entry> second(std::move(first));
            EXPECT_FALSE(first);
            EXPECT_EQ(second.get(), &entry);
            EXPECT_EQ(entry.LockDepth(), 1u);
        }
        EXPECT_EQ(entry.LockDepth(), 0u);
    }
    EXPECT_EQ(entry.LockDepth(), 0u);
}
