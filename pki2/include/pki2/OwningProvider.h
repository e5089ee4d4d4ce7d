// The provider that owns a CryptoAPI or CNG key, as long as it lives: a host
// may keep a key after it let its provider go, and such a key is then
// refused with 102, as a PKCS#11 key whose session ended is, instead of
// reaching the provider's freed memory. A call holds the provider: its
// release on another thread waits until the call ends; its release on the
// thread of the call, from inside it, can never wait and ends the process.
#pragma once

#include "pki2/Export.h"
#include "pki2/IProvider.h"

#include <memory>

namespace QelPKI2Lib {

class QELPKI2_EXPORT OwningProvider {
public:
    // The provider held for as long as this object lives (one call).
    // Held on the thread that made it, which it marks as holding the
    // provider until it goes.
    class QELPKI2_EXPORT Held {
    public:
        Held() = default;
        Held(Held&& other) noexcept;
        Held& operator=(Held&&) = delete;
        Held(const Held&) = delete;
        ~Held();
        IProvider* operator->() const { return m_provider; }
        IProvider* get() const { return m_provider; }
        explicit operator bool() const { return m_provider != nullptr; }

    private:
        friend class OwningProvider;
        std::shared_ptr<const void> m_hold;
        IProvider* m_provider = nullptr;
    };

    // 101 for a null provider.
    void Set(IProvider* provider);
    // Empty when no provider was set; 102 once the one set is gone.
    Held Live() const;
    // The provider: 101 when none was set, 102 once it is gone.
    Held Required() const;
    // Whether a call of this thread holds the provider whose lifetime this is.
    static bool HeldOnThisThread(const void* lifetime);

private:
    IProvider* m_provider = nullptr;
    std::weak_ptr<const void> m_lifetime;
};

} // namespace QelPKI2Lib
