/*
 * Keeps cipher sessions in one map for the whole process. Add stores a copy of the caller's
 * session, and Find gives a pointer to that stored copy, valid until Close erases it. The store is
 * never destroyed, so it can still be used during static destruction.
 */
#include "CipherSessionStore.h"

#include <platform/SecureWipe.h>

#include <cstdio>

namespace QelPennonExt {
namespace {

unsigned g_sessionCounter = 0;

void Wipe(std::string& text)
{
    qelwin::SecureWipe(text);
    text.shrink_to_fit();
}

} // namespace

std::string NewSessionId()
{
    char digits[16];
    std::snprintf(digits, sizeof digits, "%u", g_sessionCounter++);
    return std::string("OVKX_S") + digits;
}

CipherSessionStore& CipherSessionStore::Instance()
{
    static CipherSessionStore* store = new CipherSessionStore();
    return *store;
}

CipherSession* CipherSessionStore::Find(const char* id)
{
    auto it = m_sessions.find(id != nullptr ? id : "");
    return it == m_sessions.end() ? nullptr : &it->second;
}

bool CipherSessionStore::Add(const CipherSession& session)
{
    return m_sessions.emplace(session.id, session).second;
}

void CipherSessionStore::Close(CipherSession& session)
{
    // `session` may be the stored element or a caller's copy, so both it and the entry found by ID
    // are wiped. In the first case the reference dangles after the erase.
    const std::string id = session.id;
    Wipe(session.secretKey);
    Wipe(session.iv);
    session.cipher = nullptr;
    session.state = 0;
    auto it = m_sessions.find(id);
    if (it != m_sessions.end()) {
        Wipe(it->second.secretKey);
        Wipe(it->second.iv);
        m_sessions.erase(it);
    }
}

} // namespace QelPennonExt
