/*
 * Each tracker lists its live objects, so that InvalidateAll can mark them dead together, while a
 * single object leaves the list through the position it stored on creation.
 */
#include "pki2/Pkcs11Object.h"

#include "pki2/ProviderPkcs11.h"

#include <certmgr/Object.h>

namespace QelPKI2Lib {

void Pkcs11ObjectTracker::InvalidateAll()
{
    for (Pkcs11Object* object : m_objects)
        object->m_alive = false;
    m_objects.clear();
}

Pkcs11Object::Pkcs11Object(Pkcs11ObjectTracker& tracker, std::unique_ptr<QelCertMgrc::Object> object)
    : m_tracker(&tracker), m_object(std::move(object))
{
    m_node = m_tracker->m_objects.insert(m_tracker->m_objects.end(), this);
}

void Pkcs11Object::RequireAlive() const
{
    ProviderPkcs11::CheckObjectSession(this);
}

void Pkcs11Object::MarkDead()
{
    // InvalidateAll empties the list and leaves m_node dangling, so only an object still alive may
    // erase it.
    if (m_alive)
        m_tracker->m_objects.erase(m_node);
    m_alive = false;
}

Pkcs11Object::~Pkcs11Object()
{
    // A dead object is no longer listed; its tracker may be gone.
    if (m_alive)
        m_tracker->m_objects.erase(m_node);
}

} // namespace QelPKI2Lib
