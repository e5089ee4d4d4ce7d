// Late binding against a described interface: the arguments of an
// IDispatch::Invoke read and converted by the member's description before
// the member runs, and its result put into the caller's VARIANT.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "platform/com/TypeInfo.h"
#include "platform/com/Variant.h"

namespace qelcom {

// INVOKE_FUNC, INVOKE_PROPERTYGET or INVOKE_PROPERTYPUT for the flags of a
// call; a method may also be called as a property get, as scripts do.
bool InvokeKinds(uint16_t flags, std::vector<INVOKEKIND>& kinds);

class DispatchArguments {
public:
    // The arguments of a call, first argument first: one for each of the
    // member's arguments that is not its result, positional ones given last
    // to first, named ones by position (a put's new value by
    // DISPID_PROPERTYPUT). DISP_E_BADPARAMCOUNT for a wrong count,
    // DISP_E_PARAMNOTFOUND for an unknown name, DISP_E_TYPEMISMATCH for a
    // value of another type (`argumentError`: its index in the DISPPARAMS).
    // Integer arguments take any integer or boolean value in their range;
    // text arguments take VT_BSTR; dates VT_DATE or VT_R8; each also by
    // reference (VT_BYREF), to the value or to a VARIANT holding it, as
    // script hosts pass their variables.
    HRESULT Read(const MemberDescription& member, const DISPPARAMS* params, unsigned* argumentError);

    size_t Count() const { return values_.size(); }
    // A text of its BSTR's length (zero characters included); the BSTR
    // itself, as the caller keeps it.
    std::u16string Text(size_t index) const;
    BSTR Bstr(size_t index) const { return values_.at(index).text; }
    int32_t Long(size_t index) const { return static_cast<int32_t>(values_.at(index).integer); }
    uint32_t ULong(size_t index) const { return static_cast<uint32_t>(values_.at(index).integer); }
    double Date(size_t index) const { return values_.at(index).date; }

private:
    struct Value {
        BSTR text = nullptr;
        int64_t integer = 0;
        double date = 0;
    };
    static HRESULT Convert(const ParamDescription& param, const VARIANT& given, Value& value);
    std::vector<Value> values_;
};

// A member's result into the caller's VARIANT (none: dropped). A text
// keeps its bytes, an empty one is a null BSTR; E_OUTOFMEMORY when it
// cannot be copied.
HRESULT ResultText(VARIANT* result, const std::u16string& text);
void ResultLong(VARIANT* result, int32_t value);
void ResultULong(VARIANT* result, uint32_t value);
void ResultUShort(VARIANT* result, uint16_t value);
void ResultDate(VARIANT* result, double value);

} // namespace qelcom
