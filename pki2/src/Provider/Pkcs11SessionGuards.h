// What the PKCS#11 provider holds while it works on its card: the logout at
// the end of an operation, and the objects a search found until taken.
#pragma once

#include "pki2/Log.h"

#include <certmgr/Card.h>
#include <certmgr/Object.h>
#include <common/QelException.h>

#include <memory>

namespace QelPKI2Lib {

// Logs out as the operation ends, however it ends; a failed logout is logged.
class Pkcs11Logout {
public:
    explicit Pkcs11Logout(QelCertMgrc::Card& card) : m_card(card) {}
    Pkcs11Logout(const Pkcs11Logout&) = delete;
    Pkcs11Logout& operator=(const Pkcs11Logout&) = delete;
    ~Pkcs11Logout()
    {
        try {
            m_card.Logout();
        } catch (const qelstd::QelException& e) {
            Log::Warning() << "Logout failed: " << e.GetDescription();
        } catch (...) {
            Log::Warning() << "Logout failed.";
        }
    }

private:
    QelCertMgrc::Card& m_card;
};

// The objects of a search, deleted unless taken.
struct Pkcs11FoundObjects {
    qelstd::QelVector<QelCertMgrc::Object*> objects;
    Pkcs11FoundObjects() = default;
    Pkcs11FoundObjects(const Pkcs11FoundObjects&) = delete;
    Pkcs11FoundObjects& operator=(const Pkcs11FoundObjects&) = delete;
    ~Pkcs11FoundObjects()
    {
        for (QelCertMgrc::Object* object : objects)
            delete object;
    }
    // The object at that place when it is a T (null otherwise, and it stays).
    template <class T = QelCertMgrc::Object>
    std::unique_ptr<T> Take(size_t index)
    {
        auto* typed = dynamic_cast<T*>(objects[index]);
        if (typed != nullptr)
            objects[index] = nullptr;
        return std::unique_ptr<T>(typed);
    }
};

} // namespace QelPKI2Lib
