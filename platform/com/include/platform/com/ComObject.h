// Reference counting, interface lookup and aggregation for the classes of
// an in-process server, and the module-wide lock count that keeps the
// library loaded.
#pragma once

#include <atomic>
#include <new>

#include "platform/com/ComBase.h"

namespace qelcom {

// Counts live objects and LockServer calls of one server library. The two
// are kept apart, and neither goes below zero: an unlock that matches no
// lock (a client's stray LockServer(FALSE)) cannot hide a live object.
class ComModule {
public:
    // An object of the server begins or ends.
    void Lock() { ++objects_; }
    void Unlock() { Decrement(objects_); }
    // LockServer(TRUE) and LockServer(FALSE).
    void LockServer() { ++serverLocks_; }
    void UnlockServer() { Decrement(serverLocks_); }
    long LockCount() const { return objects_.load() + serverLocks_.load(); }

private:
    static void Decrement(std::atomic<long>& count) {
        long current = count.load();
        while (current > 0 && !count.compare_exchange_weak(current, current - 1)) {
        }
    }

    std::atomic<long> objects_{0};
    std::atomic<long> serverLocks_{0};
};

// Base of a server class. A class derives from its interfaces and from
// this, answers FindInterface with its own interface pointers, and
// implements each interface's IUnknown methods with the External* forms.
// When aggregated, the outer object gets InnerUnknown() and every other
// interface delegates to the outer object.
class ComObjectRoot {
public:
    explicit ComObjectRoot(IUnknown* outer) : inner_(*this), outer_(outer) {}
    virtual ~ComObjectRoot() = default;
    ComObjectRoot(const ComObjectRoot&) = delete;
    ComObjectRoot& operator=(const ComObjectRoot&) = delete;

    HRESULT ExternalQueryInterface(REFIID iid, void** object) {
        return outer_ != nullptr ? outer_->QueryInterface(iid, object) : InternalQueryInterface(iid, object);
    }
    ULONG ExternalAddRef() { return outer_ != nullptr ? outer_->AddRef() : InternalAddRef(); }
    ULONG ExternalRelease() { return outer_ != nullptr ? outer_->Release() : InternalRelease(); }

    HRESULT InternalQueryInterface(REFIID iid, void** object);
    ULONG InternalAddRef() { return static_cast<ULONG>(++refs_); }
    ULONG InternalRelease();
    IUnknown* InnerUnknown() { return &inner_; }

protected:
    // The object's own interface for `iid` (IUnknown: its primary one), or null.
    virtual IUnknown* FindInterface(REFIID iid) = 0;

private:
    class Inner : public IUnknown {
    public:
        explicit Inner(ComObjectRoot& owner) : owner_(owner) {}
        HRESULT QueryInterface(REFIID iid, void** object) override { return owner_.InternalQueryInterface(iid, object); }
        ULONG AddRef() override { return owner_.InternalAddRef(); }
        ULONG Release() override { return owner_.InternalRelease(); }

    private:
        ComObjectRoot& owner_;
    };

    Inner inner_;
    IUnknown* outer_;
    std::atomic<long> refs_{0};
};

// Creates a T(outer) and hands out `iid`; with an outer object only
// IUnknown may be asked for.
template <class T>
HRESULT CreateComObject(IUnknown* outer, REFIID iid, void** object) {
    if (object == nullptr)
        return E_POINTER;
    *object = nullptr;
    if (outer != nullptr && iid != IID_IUnknown)
        return CLASS_E_NOAGGREGATION;
    T* created = new (std::nothrow) T(outer);
    if (created == nullptr)
        return E_OUTOFMEMORY;
    created->InternalAddRef();
    HRESULT hr = created->InternalQueryInterface(iid, object);
    created->InternalRelease();
    return hr;
}

// One class factory for the life of the module; its references do not
// count, LockServer does.
class ClassFactory final : public IClassFactory {
public:
    using Creator = HRESULT (*)(IUnknown* outer, REFIID iid, void** object);
    ClassFactory(Creator creator, ComModule& module) : creator_(creator), module_(module) {}

    HRESULT QueryInterface(REFIID iid, void** object) override;
    ULONG AddRef() override { return 2; }
    ULONG Release() override { return 1; }
    HRESULT CreateInstance(IUnknown* outer, REFIID iid, void** object) override {
        return creator_(outer, iid, object);
    }
    HRESULT LockServer(int lock) override {
        lock ? module_.LockServer() : module_.UnlockServer();
        return S_OK;
    }

private:
    Creator creator_;
    ComModule& module_;
};

} // namespace qelcom
