// The small part of COM the product's in-process servers and their hosts
// use: identifiers, result codes, the base interfaces and the class-object
// entry points a server library exports.
#pragma once

#include <cstdint>
#include <cstring>
#include <string>

#include "platform/WinTypes.h"

namespace qelcom {

using HRESULT = int32_t;
using ULONG = uint32_t;

struct GUID {
    uint32_t data1;
    uint16_t data2;
    uint16_t data3;
    uint8_t data4[8];
};
using IID = GUID;
using CLSID = GUID;
using CATID = GUID;
using REFIID = const GUID&;
using REFCLSID = const GUID&;

inline bool operator==(const GUID& a, const GUID& b) { return std::memcmp(&a, &b, sizeof(GUID)) == 0; }
inline bool operator!=(const GUID& a, const GUID& b) { return !(a == b); }

// "{XXXXXXXX-XXXX-XXXX-XXXX-XXXXXXXXXXXX}" in upper case.
std::string GuidToString(const GUID& guid);
// Parses that form (either case); false for anything else.
bool GuidFromString(const std::string& text, GUID& guid);

constexpr HRESULT S_OK = 0;
constexpr HRESULT S_FALSE = 1;
constexpr HRESULT E_NOTIMPL = static_cast<HRESULT>(0x80004001);
constexpr HRESULT E_NOINTERFACE = static_cast<HRESULT>(0x80004002);
constexpr HRESULT E_POINTER = static_cast<HRESULT>(0x80004003);
constexpr HRESULT E_FAIL = static_cast<HRESULT>(0x80004005);
constexpr HRESULT E_UNEXPECTED = static_cast<HRESULT>(0x8000FFFF);
constexpr HRESULT E_OUTOFMEMORY = static_cast<HRESULT>(0x8007000E);
constexpr HRESULT E_INVALIDARG = static_cast<HRESULT>(0x80070057);
constexpr HRESULT CLASS_E_NOAGGREGATION = static_cast<HRESULT>(0x80040110);
constexpr HRESULT CLASS_E_CLASSNOTAVAILABLE = static_cast<HRESULT>(0x80040111);
constexpr HRESULT REGDB_E_CLASSNOTREG = static_cast<HRESULT>(0x80040154);
constexpr HRESULT DISP_E_BADINDEX = static_cast<HRESULT>(0x8002000B);
constexpr HRESULT NTE_FAIL = static_cast<HRESULT>(0x80090020);

inline bool Failed(HRESULT hr) { return hr < 0; }
// The HRESULT form of a Windows error code (0x80070000 | low 16 bits).
inline HRESULT HresultFromWin32(uint32_t code) {
    return code == 0 ? S_OK : static_cast<HRESULT>(0x80070000u | (code & 0xFFFFu));
}

extern const IID IID_IUnknown;
extern const IID IID_IClassFactory;
extern const IID IID_IDispatch;
extern const IID IID_IOleObject;
extern const IID IID_IOleClientSite;
extern const IID IID_IObjectWithSite;

class IUnknown {
public:
    virtual HRESULT QueryInterface(REFIID iid, void** object) = 0;
    virtual ULONG AddRef() = 0;
    virtual ULONG Release() = 0;

protected:
    ~IUnknown() = default;
};

class IClassFactory : public IUnknown {
public:
    virtual HRESULT CreateInstance(IUnknown* outer, REFIID iid, void** object) = 0;
    virtual HRESULT LockServer(int lock) = 0;

protected:
    ~IClassFactory() = default;
};

class ITypeInfo;
struct DISPPARAMS;
struct EXCEPINFO;
struct VARIANT;
using DISPID = int32_t;

constexpr uint16_t DISPATCH_METHOD = 0x1;
constexpr uint16_t DISPATCH_PROPERTYGET = 0x2;
constexpr uint16_t DISPATCH_PROPERTYPUT = 0x4;
// The named argument of a property put's new value.
constexpr DISPID DISPID_PROPERTYPUT = -3;
constexpr DISPID DISPID_UNKNOWN = -1;
constexpr HRESULT DISP_E_UNKNOWNINTERFACE = static_cast<HRESULT>(0x80020001);
constexpr HRESULT DISP_E_MEMBERNOTFOUND = static_cast<HRESULT>(0x80020003);
constexpr HRESULT DISP_E_PARAMNOTFOUND = static_cast<HRESULT>(0x80020004);
constexpr HRESULT DISP_E_TYPEMISMATCH = static_cast<HRESULT>(0x80020005);
constexpr HRESULT DISP_E_UNKNOWNNAME = static_cast<HRESULT>(0x80020006);
constexpr HRESULT DISP_E_BADPARAMCOUNT = static_cast<HRESULT>(0x8002000E);
constexpr HRESULT DISP_E_NONAMEDARGS = static_cast<HRESULT>(0x80020007);
constexpr HRESULT DISP_E_PARAMNOTOPTIONAL = static_cast<HRESULT>(0x8002000F);

// Late binding; the type information and member table come from the
// object's type library. A server whose members are not reached by name or
// number keeps the two late-bound calls' answer E_NOTIMPL.
class IDispatch : public IUnknown {
public:
    virtual HRESULT GetTypeInfoCount(unsigned* count) = 0;
    virtual HRESULT GetTypeInfo(unsigned index, uint32_t locale, ITypeInfo** info) = 0;
    // The numbers of a member's name (names[0]) and of its arguments' names.
    virtual HRESULT GetIDsOfNames(REFIID, const char16_t* const* /*names*/, unsigned /*count*/, uint32_t /*locale*/,
                                  DISPID* /*ids*/) {
        return E_NOTIMPL;
    }
    // Calls member `id`; the arguments stand in reverse order in `params`.
    virtual HRESULT Invoke(DISPID /*id*/, REFIID, uint32_t /*locale*/, uint16_t /*flags*/, DISPPARAMS* /*params*/,
                           VARIANT* /*result*/, EXCEPINFO* /*exception*/, unsigned* /*argumentError*/) {
        return E_NOTIMPL;
    }

protected:
    ~IDispatch() = default;
};

// A container's side of an embedded object.
class IOleClientSite : public IUnknown {
protected:
    ~IOleClientSite() = default;
};

// The object's side of embedding. Without an OLE container only the client
// site is kept; the other calls answer E_NOTIMPL.
class IOleObject : public IUnknown {
public:
    virtual HRESULT SetClientSite(IOleClientSite* site) = 0;
    virtual HRESULT GetClientSite(IOleClientSite** site) = 0;
    virtual HRESULT SetHostNames(const char16_t* app, const char16_t* object) = 0;
    virtual HRESULT Close(uint32_t saveOption) = 0;
    virtual HRESULT DoVerb(int32_t verb) = 0;
    virtual HRESULT GetUserClassID(CLSID* clsid) = 0;
    virtual HRESULT GetMiscStatus(uint32_t aspect, uint32_t* status) = 0;

protected:
    ~IOleObject() = default;
};

// Entry points of an in-process server library.
using DllGetClassObjectFn = HRESULT (*)(REFCLSID clsid, REFIID iid, void** object);
using DllCanUnloadNowFn = HRESULT (*)();
using DllRegisterServerFn = HRESULT (*)();

} // namespace qelcom
