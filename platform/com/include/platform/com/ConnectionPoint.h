// Outgoing interfaces: a control's connection points, the process's global
// interface table in which they keep their sinks, and a connection point
// that may fire from any thread of the process.
#pragma once

#include <mutex>
#include <vector>

#include "platform/com/ComBase.h"

namespace qelcom {

constexpr HRESULT CONNECT_E_NOCONNECTION = static_cast<HRESULT>(0x80040200);
constexpr HRESULT CONNECT_E_ADVISELIMIT = static_cast<HRESULT>(0x80040201);
constexpr HRESULT CONNECT_E_CANNOTCONNECT = static_cast<HRESULT>(0x80040202);

extern const IID IID_IConnectionPointContainer;
extern const IID IID_IConnectionPoint;

class IConnectionPointContainer;

class IConnectionPoint : public IUnknown {
public:
    virtual HRESULT GetConnectionInterface(IID* iid) = 0;
    virtual HRESULT GetConnectionPointContainer(IConnectionPointContainer** container) = 0;
    virtual HRESULT Advise(IUnknown* sink, uint32_t* cookie) = 0;
    virtual HRESULT Unadvise(uint32_t cookie) = 0;

protected:
    ~IConnectionPoint() = default;
};

class IConnectionPointContainer : public IUnknown {
public:
    virtual HRESULT FindConnectionPoint(REFIID iid, IConnectionPoint** point) = 0;

protected:
    ~IConnectionPointContainer() = default;
};

// Interfaces registered for use from other threads. Without apartments a
// registered interface is handed back as it is, with a new reference.
class GlobalInterfaceTable {
public:
    static GlobalInterfaceTable& Instance();
    // Keeps a reference to `object`; the cookie is never 0.
    HRESULT RegisterInterfaceInGlobal(IUnknown* object, REFIID iid, uint32_t* cookie);
    HRESULT RevokeInterfaceFromGlobal(uint32_t cookie);
    HRESULT GetInterfaceFromGlobal(uint32_t cookie, REFIID iid, void** object);

private:
    struct Entry {
        uint32_t cookie;
        IUnknown* object;
    };
    std::mutex mutex_;
    std::vector<Entry> entries_;
    uint32_t next_ = 1;
};

// A connection point for one outgoing dispatch interface whose sinks live
// in the global interface table, so that any thread may fire. Its cookies
// are 1-based places in an array that starts with 4 entries and doubles.
class ConnectionPointMT final : public IConnectionPoint {
public:
    ConnectionPointMT(IConnectionPointContainer& container, const IID& iid) : container_(container), iid_(iid) {}
    ~ConnectionPointMT();
    ConnectionPointMT(const ConnectionPointMT&) = delete;
    ConnectionPointMT& operator=(const ConnectionPointMT&) = delete;

    HRESULT QueryInterface(REFIID iid, void** object) override;
    ULONG AddRef() override { return container_.AddRef(); }
    ULONG Release() override { return container_.Release(); }
    HRESULT GetConnectionInterface(IID* iid) override;
    HRESULT GetConnectionPointContainer(IConnectionPointContainer** container) override;
    HRESULT Advise(IUnknown* sink, uint32_t* cookie) override;
    HRESULT Unadvise(uint32_t cookie) override;

    // Invokes dispatch number `id` without arguments on every live sink; the
    // result of the last invocation (S_OK with no sink).
    HRESULT Fire(DISPID id);
    // Revokes every sink (the control's end).
    void UnadviseAll();

private:
    IConnectionPointContainer& container_;
    IID iid_;
    std::mutex mutex_;
    std::vector<uint32_t> tableCookies_; // 0: a free place
};

} // namespace qelcom
