/*
 * Opens, looks up and closes sessions, and ties the life of a slot's session group to them: the
 * first session on a slot creates the group, the last one closed destroys it. Sessions hold a
 * plain pointer to their group, so groups are found, made and destroyed here under the session
 * list's mutex. The slot queries walk the list under the same mutex.
 */
#include "sessions/SessionList.h"

#include <new>
#include <vector>

#include "entry/Pkcs11Provider.h"
#include "sessions/SessionGroupList.h"

namespace Tarnel {
namespace Pkcs11 {

namespace {
constexpr uint32_t kMaxHandle = 65535;
}

CK_SESSION_HANDLE SessionList::CreateSession(CK_SLOT_ID slotId, bool readWrite)
{
    // The whole creation runs under the list's lock, so that closing the
    // last session of the slot cannot destroy the group meanwhile.
    std::lock_guard<std::recursive_mutex> guard(list_.Mutex());
    // With 65535 sessions open the call gives up before it touches a group, so there is nothing to
    // undo.
    if (list_.Count() >= kMaxHandle)
        return 0;
    SessionGroupList& groups = provider_.Groups();
    uint32_t groupHandle = groups.FindBySlot(slotId);
    if (groupHandle == 0)
        groupHandle = groups.CreateGroup(slotId);
    SessionGroup* group = groupHandle != 0 ? groups.Get(groupHandle, false) : nullptr;
    if (group == nullptr)
        return 0;
    Session* session = new (std::nothrow) Session(provider_, group, readWrite);
    const uint32_t handle = session != nullptr ? list_.Add(session) : 0;
    // Handle 0 covers both a failed allocation and a failed Add; in the first case the delete acts
    // on a null pointer and does nothing.
    if (handle == 0) {
        delete session;
        // A group made for this session alone goes with it.
        if (!HasSessionsOnSlot(slotId))
            groups.DestroyGroup(groupHandle);
        return 0;
    }
    session->SetHandle(handle);
    return handle;
}

Session* SessionList::Get(CK_SESSION_HANDLE handle, bool lock)
{
    // The range is checked before the cast to 32 bits. Where CK_SESSION_HANDLE has 64 bits,
    // 0x100000001 would otherwise be cut to 1 and reach another session.
    if (handle == 0 || handle > kMaxHandle)
        return nullptr;
    return list_.Get(static_cast<uint32_t>(handle), lock);
}

bool SessionList::CloseSession(CK_SESSION_HANDLE handle)
{
    std::unique_lock<std::recursive_mutex> guard(list_.Mutex());
    Session* session = Get(handle, true);
    if (session == nullptr)
        return false;
    SessionGroup* group = session->GetGroup();
    bool sharedGroup = false;
    for (uint32_t other : list_.Handles()) {
        Session* otherSession = list_.Get(other, false);
        if (other != handle && otherSession != nullptr && otherSession->GetGroup() == group)
            sharedGroup = true;
    }
    // The session knows its group by pointer, so the handle is looked up first. The list's mutex
    // is still held, which keeps CreateSession from picking up the group while it goes.
    if (!sharedGroup) {
        SessionGroupList& groups = provider_.Groups();
        const uint32_t groupHandle = groups.FindHandle(group);
        if (groupHandle != 0)
            groups.DestroyGroup(groupHandle);
    }
    // Detached before the unlock, so a new lookup can no longer find the session while this thread
    // waits for its lock again.
    list_.Detach(static_cast<uint32_t>(handle));
    session->Unlock();
    // Out of the list: wait for other holders without blocking the list.
    guard.unlock();
    session->Lock();
    delete session;
    return true;
}

bool SessionList::CloseAllSessions(CK_SLOT_ID slotId)
{
    // Handles are collected first and closed after the mutex is released. CloseSession gives up
    // one level of the recursive mutex before it waits for other holders; an outer level held here
    // would keep the list blocked during that wait.
    std::vector<uint32_t> toClose;
    {
        std::lock_guard<std::recursive_mutex> guard(list_.Mutex());
        SessionGroupList& groups = provider_.Groups();
        const uint32_t groupHandle = groups.FindBySlot(slotId);
        if (groupHandle == 0)
            return false;
        SessionGroup* group = groups.Get(groupHandle, false);
        for (uint32_t handle : list_.Handles()) {
            Session* session = list_.Get(handle, false);
            if (session != nullptr && session->GetGroup() == group)
                toClose.push_back(handle);
        }
    }
    for (uint32_t handle : toClose)
        CloseSession(handle);
    return true;
}

bool SessionList::HasSessionsOnSlot(CK_SLOT_ID slotId)
{
    std::lock_guard<std::recursive_mutex> guard(list_.Mutex());
    for (uint32_t handle : list_.Handles()) {
        Session* session = list_.Get(handle, false);
        if (session != nullptr && session->GetSlotId() == slotId)
            return true;
    }
    return false;
}

bool SessionList::HasSessionInState(CK_SLOT_ID slotId, CK_STATE state)
{
    std::lock_guard<std::recursive_mutex> guard(list_.Mutex());
    for (uint32_t handle : list_.Handles()) {
        Session* session = list_.Get(handle, false);
        // GetState takes the group's lock while the list's mutex is held. The order is list first,
        // then group; taking them the other way round elsewhere could deadlock.
        if (session != nullptr && session->GetSlotId() == slotId && session->GetState() == state)
            return true;
    }
    return false;
}

} // namespace Pkcs11
} // namespace Tarnel

