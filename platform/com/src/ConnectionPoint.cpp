#include "platform/com/ConnectionPoint.h"

#include <new>

#include "platform/com/Variant.h"

namespace qelcom {

const IID IID_IConnectionPointContainer = {0xB196B284, 0xBAB4, 0x101A, {0xB6, 0x9C, 0x00, 0xAA, 0x00, 0x34, 0x1D, 0x07}};
const IID IID_IConnectionPoint = {0xB196B286, 0xBAB4, 0x101A, {0xB6, 0x9C, 0x00, 0xAA, 0x00, 0x34, 0x1D, 0x07}};

namespace {
constexpr size_t kFirstCookieEntries = 4;
}

GlobalInterfaceTable& GlobalInterfaceTable::Instance() {
    static GlobalInterfaceTable* table = new GlobalInterfaceTable(); // lives as long as the process
    return *table;
}

HRESULT GlobalInterfaceTable::RegisterInterfaceInGlobal(IUnknown* object, REFIID iid, uint32_t* cookie) {
    if (object == nullptr || cookie == nullptr)
        return E_INVALIDARG;
    void* asked = nullptr;
    const HRESULT hr = object->QueryInterface(iid, &asked);
    if (Failed(hr))
        return hr;
    std::lock_guard<std::mutex> lock(mutex_);
    try {
        entries_.push_back({next_, static_cast<IUnknown*>(asked)});
    } catch (const std::bad_alloc&) {
        static_cast<IUnknown*>(asked)->Release();
        return E_OUTOFMEMORY;
    }
    *cookie = next_++;
    if (next_ == 0)
        next_ = 1;
    return S_OK;
}

HRESULT GlobalInterfaceTable::RevokeInterfaceFromGlobal(uint32_t cookie) {
    IUnknown* object = nullptr;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        for (auto it = entries_.begin(); it != entries_.end(); ++it) {
            if (it->cookie == cookie) {
                object = it->object;
                entries_.erase(it);
                break;
            }
        }
    }
    if (object == nullptr)
        return E_INVALIDARG;
    object->Release();
    return S_OK;
}

HRESULT GlobalInterfaceTable::GetInterfaceFromGlobal(uint32_t cookie, REFIID iid, void** object) {
    if (object == nullptr)
        return E_POINTER;
    *object = nullptr;
    std::lock_guard<std::mutex> lock(mutex_);
    for (const Entry& entry : entries_)
        if (entry.cookie == cookie)
            return entry.object->QueryInterface(iid, object);
    return E_INVALIDARG;
}

ConnectionPointMT::~ConnectionPointMT() { UnadviseAll(); }

HRESULT ConnectionPointMT::QueryInterface(REFIID iid, void** object) {
    if (object == nullptr)
        return E_POINTER;
    if (iid == IID_IUnknown || iid == IID_IConnectionPoint) {
        *object = static_cast<IConnectionPoint*>(this);
        AddRef();
        return S_OK;
    }
    *object = nullptr;
    return E_NOINTERFACE;
}

HRESULT ConnectionPointMT::GetConnectionInterface(IID* iid) {
    if (iid == nullptr)
        return E_POINTER;
    *iid = iid_;
    return S_OK;
}

HRESULT ConnectionPointMT::GetConnectionPointContainer(IConnectionPointContainer** container) {
    if (container == nullptr)
        return E_POINTER;
    container_.AddRef();
    *container = &container_;
    return S_OK;
}

HRESULT ConnectionPointMT::Advise(IUnknown* sink, uint32_t* cookie) {
    if (sink == nullptr || cookie == nullptr)
        return E_POINTER;
    void* events = nullptr;
    if (Failed(sink->QueryInterface(iid_, &events)))
        return CONNECT_E_CANNOTCONNECT;
    static_cast<IUnknown*>(events)->Release();
    uint32_t tableCookie = 0;
    const HRESULT hr = GlobalInterfaceTable::Instance().RegisterInterfaceInGlobal(sink, iid_, &tableCookie);
    if (Failed(hr))
        return hr;
    std::lock_guard<std::mutex> lock(mutex_);
    size_t place = 0;
    while (place < tableCookies_.size() && tableCookies_[place] != 0)
        ++place;
    if (place == tableCookies_.size()) {
        try {
            tableCookies_.resize(tableCookies_.empty() ? kFirstCookieEntries : tableCookies_.size() * 2, 0);
        } catch (const std::bad_alloc&) {
            GlobalInterfaceTable::Instance().RevokeInterfaceFromGlobal(tableCookie);
            return CONNECT_E_ADVISELIMIT;
        }
    }
    tableCookies_[place] = tableCookie;
    *cookie = static_cast<uint32_t>(place + 1);
    return S_OK;
}

HRESULT ConnectionPointMT::Unadvise(uint32_t cookie) {
    uint32_t tableCookie = 0;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        if (cookie == 0 || cookie > tableCookies_.size() || tableCookies_[cookie - 1] == 0)
            return CONNECT_E_NOCONNECTION;
        tableCookie = tableCookies_[cookie - 1];
        tableCookies_[cookie - 1] = 0;
    }
    return GlobalInterfaceTable::Instance().RevokeInterfaceFromGlobal(tableCookie);
}

HRESULT ConnectionPointMT::Fire(DISPID id) {
    HRESULT result = S_OK;
    size_t count = 0;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        count = tableCookies_.size();
    }
    for (size_t i = 0; i < count; ++i) {
        IUnknown* sink = nullptr;
        {
            std::lock_guard<std::mutex> lock(mutex_);
            if (i >= tableCookies_.size() || tableCookies_[i] == 0)
                continue;
            void* object = nullptr;
            if (Failed(GlobalInterfaceTable::Instance().GetInterfaceFromGlobal(tableCookies_[i], iid_, &object)))
                continue;
            sink = static_cast<IUnknown*>(object);
        }
        void* dispatch = nullptr;
        if (!Failed(sink->QueryInterface(IID_IDispatch, &dispatch))) {
            DISPPARAMS none{nullptr, nullptr, 0, 0};
            result = static_cast<IDispatch*>(dispatch)->Invoke(id, IID_IUnknown, 0x0400, DISPATCH_METHOD, &none,
                                                               nullptr, nullptr, nullptr);
            static_cast<IDispatch*>(dispatch)->Release();
        }
        sink->Release();
    }
    return result;
}

void ConnectionPointMT::UnadviseAll() {
    std::vector<uint32_t> cookies;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        cookies.swap(tableCookies_);
    }
    for (uint32_t cookie : cookies)
        if (cookie != 0)
            GlobalInterfaceTable::Instance().RevokeInterfaceFromGlobal(cookie);
}

} // namespace qelcom
