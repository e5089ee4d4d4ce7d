// The card object's record lists: records by value in insertion order, each
// under an entry id (1 to 65535) that callers use as a handle and cursor.
#pragma once

#include <cstdint>
#include <new>
#include <unordered_set>
#include <utility>

namespace Tarnel {
namespace Core {

template <typename T>
class List {
public:
    static constexpr uint32_t kMaxId = 65535;

    List() = default;
    List(const List& other);
    List& operator=(List&& other) noexcept;
    List& operator=(const List& other) = delete;
    virtual ~List() { FreeAll(); }

    virtual uint32_t Count() const { return count_; }
    virtual bool Contains(uint32_t id) const { return id != 0 && Find(id) != nullptr; }
    virtual T* GetFirst(uint32_t* id);
    virtual T* GetLast(uint32_t* id);
    virtual T* GetNext(uint32_t* id);
    virtual T* GetPrev(uint32_t* id);
    // Appends a copy under a new id; 0 when no id is free or memory runs out.
    virtual uint32_t Add(const T& record);
    virtual void Remove(uint32_t id);
    virtual void Clear() { FreeAll(); }
    virtual T* GetAt(uint32_t index);
    virtual T* GetById(uint32_t id);
    virtual uint32_t GetIdAt(uint32_t index) const;
    // Id of the first entry whose record number equals the record's (not
    // virtual: lists of other values, such as handle lists of pointers,
    // have no record number).
    uint32_t FindIdByRecord(const T* record) const;
    // Id of the entry that holds this very record (by address); 0 when none.
    uint32_t IdOf(const T* record) const;

    uint32_t LastId() const { return lastId_; }

private:
    struct Entry {
        uint32_t id;
        T record;
        Entry* prev;
        Entry* next;
    };

    Entry* Find(uint32_t id) const
    {
        if (ids_.count(id) == 0)
            return nullptr;
        for (Entry* e = first_; e != nullptr; e = e->next) {
            if (e->id == id)
                return e;
        }
        return nullptr;
    }
    Entry* At(uint32_t index) const
    {
        Entry* e = first_;
        for (uint32_t i = 0; e != nullptr && i < index; ++i)
            e = e->next;
        return e;
    }
    uint32_t FreeId() const;
    void FreeAll()
    {
        while (first_ != nullptr) {
            Entry* next = first_->next;
            delete first_;
            first_ = next;
        }
        last_ = nullptr;
        count_ = 0;
        ids_.clear();
    }
    void Append(Entry* entry)
    {
        entry->prev = last_;
        entry->next = nullptr;
        if (last_ != nullptr)
            last_->next = entry;
        else
            first_ = entry;
        last_ = entry;
        ++count_;
        ids_.insert(entry->id);
    }

    Entry* first_ = nullptr;
    Entry* last_ = nullptr;
    uint32_t count_ = 0;
    uint32_t lastId_ = 0;
    std::unordered_set<uint32_t> ids_; // the ids in use, for the id search
};

template <typename T>
List<T>::List(const List& other) : lastId_(other.lastId_)
{
    try {
        for (Entry* e = other.first_; e != nullptr; e = e->next)
            Append(new Entry{e->id, e->record, nullptr, nullptr});
    } catch (...) {
        FreeAll();
        throw;
    }
}

template <typename T>
List<T>& List<T>::operator=(List&& other) noexcept
{
    if (this != &other) {
        FreeAll();
        first_ = std::exchange(other.first_, nullptr);
        last_ = std::exchange(other.last_, nullptr);
        count_ = std::exchange(other.count_, 0);
        lastId_ = std::exchange(other.lastId_, 0);
        ids_ = std::move(other.ids_);
        other.ids_.clear();
    }
    return *this;
}

template <typename T>
T* List<T>::GetFirst(uint32_t* id)
{
    if (id)
        *id = first_ ? first_->id : 0;
    return first_ ? &first_->record : nullptr;
}

template <typename T>
T* List<T>::GetLast(uint32_t* id)
{
    if (id)
        *id = last_ ? last_->id : 0;
    return last_ ? &last_->record : nullptr;
}

template <typename T>
T* List<T>::GetNext(uint32_t* id)
{
    if (id == nullptr)
        return nullptr;
    Entry* e = *id != 0 ? Find(*id) : nullptr;
    Entry* next = e ? e->next : nullptr;
    *id = next ? next->id : 0;
    return next ? &next->record : nullptr;
}

template <typename T>
T* List<T>::GetPrev(uint32_t* id)
{
    if (id == nullptr)
        return nullptr;
    Entry* e = *id != 0 ? Find(*id) : nullptr;
    Entry* prev = e ? e->prev : nullptr;
    *id = prev ? prev->id : 0;
    return prev ? &prev->record : nullptr;
}

template <typename T>
uint32_t List<T>::FreeId() const
{
    if (count_ >= kMaxId)
        return 0;
    const uint32_t start = lastId_ >= kMaxId ? 1 : lastId_ + 1;
    for (uint32_t id = start; id <= kMaxId; ++id) {
        if (Find(id) == nullptr)
            return id;
    }
    for (uint32_t id = 1; id < start; ++id) {
        if (Find(id) == nullptr)
            return id;
    }
    return 0;
}

template <typename T>
uint32_t List<T>::Add(const T& record)
{
    const uint32_t id = FreeId();
    if (id == 0)
        return 0;
    Entry* entry = new (std::nothrow) Entry{id, record, nullptr, nullptr};
    if (entry == nullptr)
        return 0;
    Append(entry);
    lastId_ = id;
    return id;
}

template <typename T>
void List<T>::Remove(uint32_t id)
{
    Entry* e = id != 0 ? Find(id) : nullptr;
    if (e == nullptr)
        return;
    (e->prev ? e->prev->next : first_) = e->next;
    (e->next ? e->next->prev : last_) = e->prev;
    --count_;
    ids_.erase(e->id);
    delete e;
}

template <typename T>
T* List<T>::GetAt(uint32_t index)
{
    Entry* e = At(index);
    return e ? &e->record : nullptr;
}

template <typename T>
T* List<T>::GetById(uint32_t id)
{
    Entry* e = id != 0 ? Find(id) : nullptr;
    return e ? &e->record : nullptr;
}

template <typename T>
uint32_t List<T>::GetIdAt(uint32_t index) const
{
    Entry* e = At(index);
    return e ? e->id : 0;
}

template <typename T>
uint32_t List<T>::FindIdByRecord(const T* record) const
{
    if (record == nullptr)
        return 0;
    for (Entry* e = first_; e != nullptr; e = e->next) {
        if (e->record.recordNumber == record->recordNumber)
            return e->id;
    }
    return 0;
}

template <typename T>
uint32_t List<T>::IdOf(const T* record) const
{
    for (Entry* e = first_; e != nullptr; e = e->next) {
        if (&e->record == record)
            return e->id;
    }
    return 0;
}

// Clears in place every stored record whose number is not among the given
// ones (the entries stay, now with record number 0).
template <typename T>
void ClearRecordsNotIn(List<T>* list, const uint8_t* recordNumbers, uint32_t count)
{
    if (list == nullptr || recordNumbers == nullptr || list->Count() == 0)
        return;
    uint32_t id = 0;
    T* record = list->GetFirst(&id);
    while (record != nullptr) {
        uint32_t nextId = id;
        T* next = list->GetNext(&nextId);
        if (record->recordNumber != 0) {
            bool listed = false;
            for (uint32_t i = 0; i < count && !listed; ++i)
                listed = recordNumbers[i] == record->recordNumber;
            if (!listed)
                record->Clear();
        }
        record = next;
        id = nextId;
    }
}

// The first record with that record number, or null.
template <typename T>
T* FindRecordByNumber(List<T>* list, uint8_t recordNumber)
{
    if (list == nullptr)
        return nullptr;
    for (uint32_t i = 0; i < list->Count(); ++i) {
        T* record = list->GetAt(i);
        if (record != nullptr && record->recordNumber == recordNumber)
            return record;
    }
    return nullptr;
}

} // namespace Core
} // namespace Tarnel
