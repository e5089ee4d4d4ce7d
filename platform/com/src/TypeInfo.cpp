#include "platform/com/TypeInfo.h"

#include <new>

namespace qelcom {

// {00020401-0000-0000-C000-000000000046}
const IID IID_ITypeInfo = {0x00020401, 0x0000, 0x0000, {0xC0, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x46}};

namespace {

constexpr uint16_t kPointerSize = sizeof(void*);
// IUnknown's three and IDispatch's four entries ahead of the members.
constexpr uint16_t kDispatchEntries = 7;

// A copy for an out parameter the caller asked for; false when out of memory.
bool CopyOut(const std::u16string& text, BSTR* out) {
    if (out == nullptr)
        return true;
    *out = SysAllocStringLen(text.data(), static_cast<uint32_t>(text.size()));
    return *out != nullptr;
}

} // namespace

HRESULT InterfaceTypeInfo::QueryInterface(REFIID iid, void** object) {
    if (object == nullptr)
        return E_POINTER;
    if (iid == IID_IUnknown || iid == IID_ITypeInfo) {
        *object = static_cast<ITypeInfo*>(this);
        return S_OK;
    }
    *object = nullptr;
    return E_NOINTERFACE;
}

HRESULT InterfaceTypeInfo::GetTypeAttr(TYPEATTR** attributes) {
    if (attributes == nullptr)
        return E_INVALIDARG;
    auto* out = new (std::nothrow) TYPEATTR{};
    if (out == nullptr)
        return E_OUTOFMEMORY;
    out->guid = description_.iid;
    out->memidConstructor = MEMBERID_NIL;
    out->memidDestructor = MEMBERID_NIL;
    out->cbSizeInstance = kPointerSize;
    out->typekind = description_.kind;
    out->cFuncs = description_.functions;
    out->cImplTypes = description_.baseInterfaces;
    // Late-bound callers reach a dispatch view through IDispatch's entries alone.
    const uint16_t entries = description_.kind == TKIND_DISPATCH ? kDispatchEntries
                                                                 : kDispatchEntries + description_.functions;
    out->cbSizeVft = static_cast<uint16_t>(entries * kPointerSize);
    out->cbAlignment = kPointerSize;
    out->wTypeFlags = description_.flags;
    *attributes = out;
    return S_OK;
}

void InterfaceTypeInfo::ReleaseTypeAttr(TYPEATTR* attributes) { delete attributes; }

HRESULT InterfaceTypeInfo::GetDocumentation(int32_t memberId, BSTR* name, BSTR* docString, uint32_t* helpContext,
                                            BSTR* helpFile) {
    if (memberId != MEMBERID_NIL)
        return TYPE_E_ELEMENTNOTFOUND;
    if (helpContext != nullptr)
        *helpContext = 0;
    if (helpFile != nullptr)
        *helpFile = nullptr;
    if (docString != nullptr)
        *docString = nullptr;
    if (!CopyOut(description_.name, name))
        return E_OUTOFMEMORY;
    if (!CopyOut(description_.helpText, docString)) {
        if (name != nullptr) {
            SysFreeString(*name);
            *name = nullptr;
        }
        return E_OUTOFMEMORY;
    }
    return S_OK;
}

} // namespace qelcom
