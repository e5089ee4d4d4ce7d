// Automation values: the VARIANT and its one-dimensional safe arrays of
// bytes (VT_ARRAY | VT_UI1), as servers hand byte data to their callers.
#pragma once

#include <cstdint>
#include <vector>

#include "platform/com/Bstr.h"
#include "platform/com/ComBase.h"

namespace qelcom {

using VARTYPE = uint16_t;

constexpr VARTYPE VT_EMPTY = 0;
constexpr VARTYPE VT_I2 = 2;
constexpr VARTYPE VT_R8 = 5;
constexpr VARTYPE VT_BOOL = 11;
constexpr VARTYPE VT_VARIANT = 12;
constexpr VARTYPE VT_UI2 = 18;
constexpr VARTYPE VT_HRESULT = 25;
constexpr VARTYPE VT_PTR = 26;
constexpr VARTYPE VT_USERDEFINED = 29;
constexpr VARTYPE VT_BYREF = 0x4000;
constexpr VARTYPE VT_I4 = 3;
constexpr VARTYPE VT_UI4 = 19;
constexpr VARTYPE VT_DATE = 7;
constexpr VARTYPE VT_BSTR = 8;
constexpr VARTYPE VT_UI1 = 17;
constexpr VARTYPE VT_ARRAY = 0x2000;

constexpr HRESULT DISP_E_ARRAYISLOCKED = static_cast<HRESULT>(0x8002000D);

struct SAFEARRAYBOUND {
    uint32_t cElements;
    int32_t lLbound;
};

struct SAFEARRAY {
    uint16_t cDims;
    uint16_t fFeatures;
    uint32_t cbElements;
    uint32_t cLocks;
    void* pvData;
    SAFEARRAYBOUND rgsabound[1];
};

struct VARIANT {
    VARTYPE vt;
    uint16_t wReserved1;
    uint16_t wReserved2;
    uint16_t wReserved3;
    union {
        int32_t lVal;
        uint32_t ulVal;
        int16_t iVal;
        uint16_t uiVal;
        int16_t boolVal; // VARIANT_TRUE -1, VARIANT_FALSE 0
        double dblVal;
        BSTR* pbstrVal;
        VARIANT* pvarVal; // VT_BYREF | VT_VARIANT
        uint8_t bVal;
        double date;
        BSTR bstrVal;
        SAFEARRAY* parray;
    };
};

// The arguments of IDispatch::Invoke, the last argument first.
struct DISPPARAMS {
    VARIANT* rgvarg;
    DISPID* rgdispidNamedArgs;
    uint32_t cArgs;
    uint32_t cNamedArgs;
};

struct EXCEPINFO {
    uint16_t wCode;
    uint16_t wReserved;
    BSTR bstrSource;
    BSTR bstrDescription;
    BSTR bstrHelpFile;
    uint32_t dwHelpContext;
    void* pvReserved;
    void* pfnDeferredFillIn;
    HRESULT scode;
};

void VariantInit(VARIANT* value);
// Frees what the value holds (a BSTR, an array) and leaves it VT_EMPTY;
// DISP_E_ARRAYISLOCKED, with nothing freed, for an array still accessed.
HRESULT VariantClear(VARIANT* value);

// One dimension of bytes only (VT_UI1): null for anything else and when out
// of memory. The bytes start zeroed.
SAFEARRAY* SafeArrayCreate(VARTYPE type, uint32_t dimensions, const SAFEARRAYBOUND* bounds);
HRESULT SafeArrayDestroy(SAFEARRAY* array);
HRESULT SafeArrayAccessData(SAFEARRAY* array, void** data);
HRESULT SafeArrayUnaccessData(SAFEARRAY* array);
HRESULT SafeArrayGetLBound(SAFEARRAY* array, uint32_t dimension, int32_t* bound);
HRESULT SafeArrayGetUBound(SAFEARRAY* array, uint32_t dimension, int32_t* bound);

// The bytes of a VT_ARRAY | VT_UI1 value (no array: none); false for any
// other value.
bool VariantBytes(const VARIANT& value, std::vector<uint8_t>& bytes);

} // namespace qelcom
