// An owning pointer to an OpenSSL object that copies by duplicating it, so
// that classes holding one keep the copy and assignment the compiler makes.
// A null pointer copies as null, as does one OpenSSL could not duplicate.
#pragma once

namespace qelstd {

template <class T, T* (*Dup)(const T*), void (*Free)(T*)>
class DupPtr {
public:
    DupPtr() = default;
    explicit DupPtr(T* p) : m_p(p) {}
    DupPtr(const DupPtr& other) : m_p(Copy(other.m_p)) {}
    DupPtr(DupPtr&& other) noexcept : m_p(other.release()) {}
    DupPtr& operator=(const DupPtr& other)
    {
        if (this != &other)
            reset(Copy(other.m_p));
        return *this;
    }
    DupPtr& operator=(DupPtr&& other) noexcept
    {
        if (this != &other)
            reset(other.release());
        return *this;
    }
    ~DupPtr() { Free(m_p); }

    T* get() const { return m_p; }
    explicit operator bool() const { return m_p != nullptr; }
    T* release()
    {
        T* p = m_p;
        m_p = nullptr;
        return p;
    }
    void reset(T* p = nullptr)
    {
        T* old = m_p;
        m_p = p;
        Free(old);
    }

private:
    static T* Copy(const T* p) { return p ? Dup(p) : nullptr; }

    T* m_p = nullptr;
};

} // namespace qelstd
