#include "platform/com/Dispatch.h"

#include <limits>

namespace qelcom {

namespace {

// The value a VT_BYREF variant points to, as a plain variant.
bool Dereference(const VARIANT& given, VARIANT& plain) {
    plain = VARIANT{};
    const VARTYPE type = static_cast<VARTYPE>(given.vt & ~VT_BYREF);
    if ((given.vt & VT_BYREF) == 0) {
        plain = given;
        return true;
    }
    // A reference is a pointer in the value's place.
    const void* target = given.pbstrVal;
    if (target == nullptr)
        return false;
    // A script host's variable: a reference to a VARIANT holding the value
    // (itself plain or a reference to a typed value, never to a VARIANT).
    if (type == VT_VARIANT) {
        const VARIANT& inner = *static_cast<const VARIANT*>(target);
        if (inner.vt == (VT_BYREF | VT_VARIANT))
            return false;
        return Dereference(inner, plain);
    }
    plain.vt = type;
    switch (type) {
    case VT_BSTR: plain.bstrVal = *static_cast<const BSTR*>(target); return true;
    case VT_I4: plain.lVal = *static_cast<const int32_t*>(target); return true;
    case VT_UI4: plain.ulVal = *static_cast<const uint32_t*>(target); return true;
    case VT_I2: plain.iVal = *static_cast<const int16_t*>(target); return true;
    case VT_UI2: plain.uiVal = *static_cast<const uint16_t*>(target); return true;
    case VT_UI1: plain.bVal = *static_cast<const uint8_t*>(target); return true;
    case VT_BOOL: plain.boolVal = *static_cast<const int16_t*>(target); return true;
    case VT_DATE: plain.date = *static_cast<const double*>(target); return true;
    case VT_R8: plain.dblVal = *static_cast<const double*>(target); return true;
    default: return false;
    }
}

bool IntegerOf(const VARIANT& value, int64_t& out) {
    switch (value.vt) {
    case VT_I4: out = value.lVal; return true;
    case VT_UI4: out = value.ulVal; return true;
    case VT_I2: out = value.iVal; return true;
    case VT_UI2: out = value.uiVal; return true;
    case VT_UI1: out = value.bVal; return true;
    case VT_BOOL: out = value.boolVal != 0 ? 1 : 0; return true;
    default: return false;
    }
}

} // namespace

bool InvokeKinds(uint16_t flags, std::vector<INVOKEKIND>& kinds) {
    kinds.clear();
    if ((flags & DISPATCH_PROPERTYPUT) != 0) {
        kinds.push_back(INVOKE_PROPERTYPUT);
        return (flags & (DISPATCH_METHOD | DISPATCH_PROPERTYGET)) == 0;
    }
    if ((flags & DISPATCH_METHOD) != 0)
        kinds.push_back(INVOKE_FUNC);
    if ((flags & DISPATCH_PROPERTYGET) != 0) {
        kinds.push_back(INVOKE_PROPERTYGET);
        if ((flags & DISPATCH_METHOD) == 0)
            kinds.push_back(INVOKE_FUNC);
    }
    return !kinds.empty();
}

HRESULT DispatchArguments::Convert(const ParamDescription& param, const VARIANT& given, Value& value) {
    VARIANT plain;
    if (!Dereference(given, plain))
        return DISP_E_TYPEMISMATCH;
    switch (param.type) {
    case VT_BSTR:
        if (plain.vt != VT_BSTR)
            return DISP_E_TYPEMISMATCH;
        value.text = plain.bstrVal;
        return S_OK;
    case VT_DATE:
        if (plain.vt == VT_DATE)
            value.date = plain.date;
        else if (plain.vt == VT_R8)
            value.date = plain.dblVal;
        else
            return DISP_E_TYPEMISMATCH;
        return S_OK;
    case VT_I4:
    case VT_USERDEFINED:
        if (!IntegerOf(plain, value.integer) || value.integer < std::numeric_limits<int32_t>::min() ||
            value.integer > std::numeric_limits<int32_t>::max())
            return DISP_E_TYPEMISMATCH;
        return S_OK;
    case VT_UI4:
        if (!IntegerOf(plain, value.integer) || value.integer < std::numeric_limits<int32_t>::min() ||
            value.integer > std::numeric_limits<uint32_t>::max())
            return DISP_E_TYPEMISMATCH;
        return S_OK;
    case VT_UI2:
        if (!IntegerOf(plain, value.integer) || value.integer < 0 ||
            value.integer > std::numeric_limits<uint16_t>::max())
            return DISP_E_TYPEMISMATCH;
        return S_OK;
    default: return DISP_E_TYPEMISMATCH;
    }
}

HRESULT DispatchArguments::Read(const MemberDescription& member, const DISPPARAMS* params, unsigned* argumentError) {
    values_.clear();
    std::vector<const ParamDescription*> inputs;
    for (const ParamDescription& param : member.params) {
        if ((param.flags & PARAMFLAG_FRETVAL) == 0)
            inputs.push_back(&param);
    }
    const uint32_t given = params != nullptr ? params->cArgs : 0;
    const uint32_t named = params != nullptr ? params->cNamedArgs : 0;
    if (given != inputs.size())
        return DISP_E_BADPARAMCOUNT;
    if (given == 0)
        return S_OK;
    if (params->rgvarg == nullptr || named > given || (named != 0 && params->rgdispidNamedArgs == nullptr))
        return E_INVALIDARG;
    // Which DISPPARAMS entry gives each argument.
    std::vector<int64_t> source(inputs.size(), -1);
    for (uint32_t i = 0; i < named; ++i) {
        DISPID position = params->rgdispidNamedArgs[i];
        if (position == DISPID_PROPERTYPUT && member.kind == INVOKE_PROPERTYPUT)
            position = static_cast<DISPID>(inputs.size() - 1);
        if (position < 0 || static_cast<size_t>(position) >= inputs.size() || source[position] != -1)
            return DISP_E_PARAMNOTFOUND;
        source[static_cast<size_t>(position)] = i;
    }
    uint32_t next = given;
    for (size_t position = 0; position < inputs.size(); ++position) {
        if (source[position] == -1)
            source[position] = --next;
    }
    std::vector<Value> values(inputs.size());
    for (size_t position = 0; position < inputs.size(); ++position) {
        const uint32_t index = static_cast<uint32_t>(source[position]);
        const HRESULT hr = Convert(*inputs[position], params->rgvarg[index], values[position]);
        if (Failed(hr)) {
            if (argumentError != nullptr)
                *argumentError = index;
            return hr;
        }
    }
    values_ = std::move(values);
    return S_OK;
}

std::u16string DispatchArguments::Text(size_t index) const {
    const BSTR text = values_.at(index).text;
    return text == nullptr ? std::u16string() : std::u16string(text, SysStringLen(text));
}

HRESULT ResultText(VARIANT* result, const std::u16string& text) {
    if (result == nullptr)
        return S_OK;
    BSTR copy = nullptr;
    if (!text.empty()) {
        copy = SysAllocStringByteLen(reinterpret_cast<const char*>(text.data()),
                                     static_cast<uint32_t>(text.size() * sizeof(char16_t)));
        if (copy == nullptr)
            return E_OUTOFMEMORY;
    }
    VariantInit(result);
    result->vt = VT_BSTR;
    result->bstrVal = copy;
    return S_OK;
}

namespace {

// The caller's result, emptied and typed; null when it wants none.
VARIANT* Typed(VARIANT* result, VARTYPE type) {
    if (result != nullptr) {
        VariantInit(result);
        result->vt = type;
    }
    return result;
}

} // namespace

void ResultLong(VARIANT* result, int32_t value) {
    if (VARIANT* out = Typed(result, VT_I4))
        out->lVal = value;
}

void ResultULong(VARIANT* result, uint32_t value) {
    if (VARIANT* out = Typed(result, VT_UI4))
        out->ulVal = value;
}

void ResultUShort(VARIANT* result, uint16_t value) {
    if (VARIANT* out = Typed(result, VT_UI2))
        out->uiVal = value;
}

void ResultDate(VARIANT* result, double value) {
    if (VARIANT* out = Typed(result, VT_DATE))
        out->date = value;
}

} // namespace qelcom
