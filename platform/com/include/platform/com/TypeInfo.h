// Type information of an interface, as late-bound callers read it: the
// interface's identity, kind, flags and documentation. A server describes
// its interfaces in code and hands out one type-information object per
// interface for the life of the library.
#pragma once

#include <cstdint>
#include <string>

#include "platform/com/Bstr.h"
#include "platform/com/ComBase.h"

namespace qelcom {

enum TYPEKIND : int32_t {
    TKIND_ENUM = 0,
    TKIND_RECORD = 1,
    TKIND_MODULE = 2,
    TKIND_INTERFACE = 3,
    TKIND_DISPATCH = 4,
    TKIND_COCLASS = 5,
    TKIND_ALIAS = 6,
    TKIND_UNION = 7,
};

constexpr uint16_t TYPEFLAG_FDUAL = 0x0040;
constexpr uint16_t TYPEFLAG_FOLEAUTOMATION = 0x0100;
constexpr uint16_t TYPEFLAG_FDISPATCHABLE = 0x1000;
constexpr int32_t MEMBERID_NIL = -1;
constexpr HRESULT TYPE_E_ELEMENTNOTFOUND = static_cast<HRESULT>(0x8002802B);

extern const IID IID_ITypeInfo;

struct TYPEATTR {
    GUID guid;
    uint32_t lcid;
    int32_t memidConstructor;
    int32_t memidDestructor;
    uint32_t cbSizeInstance;
    TYPEKIND typekind;
    uint16_t cFuncs;
    uint16_t cVars;
    uint16_t cImplTypes;
    uint16_t cbSizeVft;
    uint16_t cbAlignment;
    uint16_t wTypeFlags;
    uint16_t wMajorVerNum;
    uint16_t wMinorVerNum;
};

class ITypeInfo : public IUnknown {
public:
    // The attributes, freed with ReleaseTypeAttr.
    virtual HRESULT GetTypeAttr(TYPEATTR** attributes) = 0;
    virtual void ReleaseTypeAttr(TYPEATTR* attributes) = 0;
    // MEMBERID_NIL: the type's own name and help text. Each out may be null.
    virtual HRESULT GetDocumentation(int32_t memberId, BSTR* name, BSTR* docString, uint32_t* helpContext,
                                     BSTR* helpFile) = 0;

protected:
    ~ITypeInfo() = default;
};

// What a server states of one of its interfaces.
struct InterfaceDescription {
    GUID iid;
    std::u16string name;
    std::u16string helpText;
    TYPEKIND kind;
    uint16_t flags;
    uint16_t baseInterfaces; // 1: derived from IDispatch
    uint16_t functions;      // members described so far
};

// The type information of one described interface; lives as long as its
// owner, so its references do not count.
class InterfaceTypeInfo final : public ITypeInfo {
public:
    explicit InterfaceTypeInfo(InterfaceDescription description) : description_(std::move(description)) {}

    HRESULT QueryInterface(REFIID iid, void** object) override;
    ULONG AddRef() override { return 2; }
    ULONG Release() override { return 1; }
    HRESULT GetTypeAttr(TYPEATTR** attributes) override;
    void ReleaseTypeAttr(TYPEATTR* attributes) override;
    HRESULT GetDocumentation(int32_t memberId, BSTR* name, BSTR* docString, uint32_t* helpContext,
                             BSTR* helpFile) override;

private:
    InterfaceDescription description_;
};

} // namespace qelcom
