#include "platform/com/ComObject.h"

namespace qelcom {

namespace {
constexpr long kDestroying = -(1L << 30);
}

HRESULT ComObjectRoot::InternalQueryInterface(REFIID iid, void** object) {
    if (object == nullptr)
        return E_POINTER;
    IUnknown* found = (iid == IID_IUnknown && outer_ != nullptr) ? &inner_ : FindInterface(iid);
    *object = found;
    if (found == nullptr)
        return E_NOINTERFACE;
    found->AddRef();
    return S_OK;
}

ULONG ComObjectRoot::InternalRelease() {
    long left = --refs_;
    if (left == 0) {
        // A stray AddRef/Release while the object goes cannot free it twice.
        refs_ = kDestroying;
        delete this;
    }
    return static_cast<ULONG>(left);
}

HRESULT ClassFactory::QueryInterface(REFIID iid, void** object) {
    if (object == nullptr)
        return E_POINTER;
    if (iid == IID_IUnknown || iid == IID_IClassFactory) {
        *object = static_cast<IClassFactory*>(this);
        return S_OK;
    }
    *object = nullptr;
    return E_NOINTERFACE;
}

} // namespace qelcom
