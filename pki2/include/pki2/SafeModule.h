// One reference to a loaded module, released when the holder ends armed;
// handed over by moving.
#pragma once

#include "pki2/Export.h"

#include <utility>

namespace QelPKI2Lib {

// Pairs a handle with the function that gives it back and calls that function at most once:
// construction with a handle arms the object, a move passes the armed state on, and both
// destruction and being assigned over go through the same Reset.
class QELPKI2_EXPORT SafeModule {
public:
    using Handle = void*;
    using Release = void (*)(Handle);

    SafeModule() = default;
    SafeModule(Handle module, Release release) : m_module(module), m_release(release), m_argument(module), m_armed(true) {}
    // The member initialisers have already run here, so the Reset inside the assignment finds
    // nothing armed.
    SafeModule(SafeModule&& other) noexcept { *this = std::move(other); }
    SafeModule& operator=(SafeModule&& other) noexcept
    {
        if (this != &other) {
            Reset();
            m_module = other.m_module;
            m_release = other.m_release;
            m_argument = other.m_argument;
            m_armed = other.m_armed;
            // Only the flag is cleared: the source's Get still answers the old handle, which now
            // belongs to the target.
            other.m_armed = false;
        }
        return *this;
    }
    SafeModule(const SafeModule&) = delete;
    SafeModule& operator=(const SafeModule&) = delete;
    ~SafeModule() { Reset(); }

    Handle Get() const { return m_module; }

private:
    void Reset()
    {
        if (m_armed && m_release != nullptr)
            m_release(m_argument);
        m_armed = false;
    }

    Handle m_module = nullptr;
    Release m_release = nullptr;
    Handle m_argument = nullptr;
    bool m_armed = false;
};

} // namespace QelPKI2Lib
