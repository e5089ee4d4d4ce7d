// The part of every key and certificate object that comes from a PKCS#11
// session, and the provider's list of them: when the session ends, the
// provider marks every listed object dead, and a dead object's handle is
// never used again.
#pragma once

#include "pki2/Export.h"

#include <list>
#include <memory>

namespace QelCertMgrc {
class Object;
}

namespace QelPKI2Lib {

class Pkcs11Object;

class QELPKI2_EXPORT Pkcs11ObjectTracker {
public:
    Pkcs11ObjectTracker() = default;
    Pkcs11ObjectTracker(const Pkcs11ObjectTracker&) = delete;
    Pkcs11ObjectTracker& operator=(const Pkcs11ObjectTracker&) = delete;
    ~Pkcs11ObjectTracker() { InvalidateAll(); }

    // Clears the alive flag of every listed object and empties the list.
    void InvalidateAll();
    size_t Count() const { return m_objects.size(); }

private:
    friend class Pkcs11Object;
    std::list<Pkcs11Object*> m_objects;
};

class QELPKI2_EXPORT Pkcs11Object {
public:
    // Registers with the tracker; the object is owned from here on.
    Pkcs11Object(Pkcs11ObjectTracker& tracker, std::unique_ptr<QelCertMgrc::Object> object);
    Pkcs11Object(const Pkcs11Object&) = delete;
    Pkcs11Object& operator=(const Pkcs11Object&) = delete;
    ~Pkcs11Object();

    bool IsAlive() const { return m_alive; }
    // Error 102 once the session has ended: the provider that found the
    // object may be gone as well, and is never reached through it again.
    void RequireAlive() const;
    // The object is gone from the token: no longer listed, never used again.
    void MarkDead();
    QelCertMgrc::Object* GetObject() const { return m_object.get(); }

private:
    friend class Pkcs11ObjectTracker;

    bool m_alive = true;
    Pkcs11ObjectTracker* m_tracker;
    std::list<Pkcs11Object*>::iterator m_node;
    std::unique_ptr<QelCertMgrc::Object> m_object;
};

} // namespace QelPKI2Lib
