// Type information of an interface, as late-bound callers read it: the
// interface's identity, kind, flags and documentation. A server describes
// its interfaces in code and hands out one type-information object per
// interface for the life of the library.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "platform/com/Bstr.h"
#include "platform/com/ComBase.h"
#include "platform/com/Variant.h"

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
extern const IID IID_ITypeLib;

enum INVOKEKIND : int32_t {
    INVOKE_FUNC = 1,
    INVOKE_PROPERTYGET = 2,
    INVOKE_PROPERTYPUT = 4,
};
enum FUNCKIND : int32_t { FUNC_DISPATCH = 4 };
enum CALLCONV : int32_t { CC_STDCALL = 4 };
enum VARKIND : int32_t { VAR_CONST = 2 };

constexpr uint16_t PARAMFLAG_NONE = 0;
constexpr uint16_t PARAMFLAG_FIN = 0x1;
constexpr uint16_t PARAMFLAG_FOUT = 0x2;
constexpr uint16_t PARAMFLAG_FRETVAL = 0x8;

// A type: a base type, a pointer to `lptdesc` (VT_PTR) or a type of the
// library by its index (VT_USERDEFINED).
struct TYPEDESC {
    union {
        TYPEDESC* lptdesc;
        uint32_t hreftype;
    };
    VARTYPE vt;
};
struct PARAMDESC {
    void* pparamdescex;
    uint16_t wParamFlags;
};
struct ELEMDESC {
    TYPEDESC tdesc;
    PARAMDESC paramdesc;
};
struct FUNCDESC {
    DISPID memid;
    HRESULT* lprgscode;
    ELEMDESC* lprgelemdescParam;
    FUNCKIND funckind;
    INVOKEKIND invkind;
    CALLCONV callconv;
    int16_t cParams;
    int16_t cParamsOpt;
    int16_t oVft;
    int16_t cScodes;
    ELEMDESC elemdescFunc;
    uint16_t wFuncFlags;
};
struct VARDESC {
    DISPID memid;
    char16_t* lpstrSchema;
    VARIANT* lpvarValue;
    ELEMDESC elemdescVar;
    uint16_t wVarFlags;
    VARKIND varkind;
};
struct TLIBATTR {
    GUID guid;
    uint32_t lcid;
    int32_t syskind; // 1: 32-bit Windows
    uint16_t wMajorVerNum;
    uint16_t wMinorVerNum;
    uint16_t wLibFlags;
};

class ITypeLib;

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
    // Member `index` of the table, freed with ReleaseFuncDesc.
    virtual HRESULT GetFuncDesc(unsigned index, FUNCDESC** description) = 0;
    virtual void ReleaseFuncDesc(FUNCDESC* description) = 0;
    // Constant `index` of an enumeration, freed with ReleaseVarDesc.
    virtual HRESULT GetVarDesc(unsigned index, VARDESC** description) = 0;
    virtual void ReleaseVarDesc(VARDESC* description) = 0;
    // The member's name, then its arguments' names (up to `maximum`).
    virtual HRESULT GetNames(DISPID memberId, BSTR* names, unsigned maximum, unsigned* count) = 0;
    virtual HRESULT GetIDsOfNames(const char16_t* const* names, unsigned count, DISPID* ids) = 0;
    virtual HRESULT GetContainingTypeLib(ITypeLib** library, unsigned* index) = 0;

protected:
    ~ITypeInfo() = default;
};

class ITypeLib : public IUnknown {
public:
    virtual unsigned GetTypeInfoCount() = 0;
    virtual HRESULT GetTypeInfo(unsigned index, ITypeInfo** info) = 0;
    virtual HRESULT GetLibAttr(TLIBATTR** attributes) = 0;
    virtual void ReleaseTLibAttr(TLIBATTR* attributes) = 0;
    // -1: the library's own name and help text.
    virtual HRESULT GetDocumentation(int32_t index, BSTR* name, BSTR* docString, uint32_t* helpContext,
                                     BSTR* helpFile) = 0;

protected:
    ~ITypeLib() = default;
};

// One argument of a member: its name (empty for a property put's new
// value), its type (VT_BSTR, VT_I4, VT_UI4, VT_UI2, VT_DATE, VT_VARIANT,
// or VT_USERDEFINED with `typeIndex`, an enumeration of the library), and
// its flags; `byReference` makes it a pointer to that type. An [out,
// retval] argument is the call's result.
struct ParamDescription {
    std::u16string name;
    VARTYPE type;
    uint16_t flags;
    bool byReference = false;
    uint32_t typeIndex = 0;
};

struct MemberDescription {
    std::u16string name;
    DISPID id;
    INVOKEKIND kind;
    std::vector<ParamDescription> params;
};

// One constant of an enumeration.
struct ConstantDescription {
    std::u16string name;
    int32_t value;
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
    std::vector<MemberDescription> members = {};
    std::vector<ConstantDescription> constants = {};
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
    HRESULT GetFuncDesc(unsigned index, FUNCDESC** description) override;
    void ReleaseFuncDesc(FUNCDESC* description) override;
    HRESULT GetVarDesc(unsigned index, VARDESC** description) override;
    void ReleaseVarDesc(VARDESC* description) override;
    HRESULT GetNames(DISPID memberId, BSTR* names, unsigned maximum, unsigned* count) override;
    HRESULT GetIDsOfNames(const char16_t* const* names, unsigned count, DISPID* ids) override;
    HRESULT GetContainingTypeLib(ITypeLib** library, unsigned* index) override;

    // The library the type belongs to, and its index there.
    void SetLibrary(ITypeLib* library, unsigned index) {
        library_ = library;
        libraryIndex_ = index;
    }
    const InterfaceDescription& Description() const { return description_; }
    // The first member of that number and kind, or null.
    const MemberDescription* FindMember(DISPID id, INVOKEKIND kind) const;

private:
    InterfaceDescription description_;
    ITypeLib* library_ = nullptr;
    unsigned libraryIndex_ = 0;
};

// What a server states of its type library.
struct LibraryDescription {
    GUID libid;
    std::u16string name;
    std::u16string helpText;
    uint16_t major;
    uint16_t minor;
    uint32_t locale;
};

// A library of described types; it does not own them and, like them,
// lives as long as its owner.
class TypeLibrary final : public ITypeLib {
public:
    TypeLibrary(LibraryDescription description, std::vector<InterfaceTypeInfo*> types);

    HRESULT QueryInterface(REFIID iid, void** object) override;
    ULONG AddRef() override { return 2; }
    ULONG Release() override { return 1; }
    unsigned GetTypeInfoCount() override { return static_cast<unsigned>(types_.size()); }
    HRESULT GetTypeInfo(unsigned index, ITypeInfo** info) override;
    HRESULT GetLibAttr(TLIBATTR** attributes) override;
    void ReleaseTLibAttr(TLIBATTR* attributes) override;
    HRESULT GetDocumentation(int32_t index, BSTR* name, BSTR* docString, uint32_t* helpContext,
                             BSTR* helpFile) override;

private:
    LibraryDescription description_;
    std::vector<InterfaceTypeInfo*> types_;
};

} // namespace qelcom
