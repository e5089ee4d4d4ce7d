#include "platform/com/Variant.h"

#include <cstdlib>
#include <cstring>

namespace qelcom {

namespace {

// The array and its bytes in one block.
constexpr uint16_t kFeatureEmbedded = 0x0001;

HRESULT GetBound(const SAFEARRAY* array, uint32_t dimension, int32_t* bound, bool upper) {
    if (array == nullptr || bound == nullptr)
        return E_INVALIDARG;
    if (dimension < 1 || dimension > array->cDims)
        return DISP_E_BADINDEX;
    const SAFEARRAYBOUND& b = array->rgsabound[dimension - 1];
    *bound = upper ? static_cast<int32_t>(static_cast<int64_t>(b.lLbound) + b.cElements - 1) : b.lLbound;
    return S_OK;
}

} // namespace

void VariantInit(VARIANT* value) {
    if (value == nullptr)
        return;
    std::memset(value, 0, sizeof *value);
    value->vt = VT_EMPTY;
}

HRESULT VariantClear(VARIANT* value) {
    if (value == nullptr)
        return E_INVALIDARG;
    if ((value->vt & VT_ARRAY) != 0) {
        if (value->parray != nullptr) {
            HRESULT hr = SafeArrayDestroy(value->parray);
            if (Failed(hr))
                return hr;
        }
    } else if (value->vt == VT_BSTR) {
        SysFreeString(value->bstrVal);
    }
    VariantInit(value);
    return S_OK;
}

SAFEARRAY* SafeArrayCreate(VARTYPE type, uint32_t dimensions, const SAFEARRAYBOUND* bounds) {
    if (type != VT_UI1 || dimensions != 1 || bounds == nullptr)
        return nullptr;
    const size_t count = bounds[0].cElements;
    auto* block = static_cast<uint8_t*>(std::calloc(1, sizeof(SAFEARRAY) + count));
    if (block == nullptr)
        return nullptr;
    auto* array = reinterpret_cast<SAFEARRAY*>(block);
    array->cDims = 1;
    array->fFeatures = kFeatureEmbedded;
    array->cbElements = 1;
    array->pvData = count != 0 ? block + sizeof(SAFEARRAY) : nullptr;
    array->rgsabound[0] = bounds[0];
    return array;
}

HRESULT SafeArrayDestroy(SAFEARRAY* array) {
    if (array == nullptr)
        return S_OK;
    if (array->cLocks != 0)
        return DISP_E_ARRAYISLOCKED;
    std::free(array);
    return S_OK;
}

HRESULT SafeArrayAccessData(SAFEARRAY* array, void** data) {
    if (array == nullptr || data == nullptr)
        return E_INVALIDARG;
    ++array->cLocks;
    *data = array->pvData;
    return S_OK;
}

HRESULT SafeArrayUnaccessData(SAFEARRAY* array) {
    if (array == nullptr)
        return E_INVALIDARG;
    if (array->cLocks == 0)
        return E_UNEXPECTED;
    --array->cLocks;
    return S_OK;
}

HRESULT SafeArrayGetLBound(SAFEARRAY* array, uint32_t dimension, int32_t* bound) {
    return GetBound(array, dimension, bound, false);
}

HRESULT SafeArrayGetUBound(SAFEARRAY* array, uint32_t dimension, int32_t* bound) {
    return GetBound(array, dimension, bound, true);
}

bool VariantBytes(const VARIANT& value, std::vector<uint8_t>& bytes) {
    if (value.vt != (VT_ARRAY | VT_UI1))
        return false;
    bytes.clear();
    const SAFEARRAY* array = value.parray;
    if (array == nullptr)
        return true;
    if (array->cDims != 1 || array->cbElements != 1)
        return false;
    const auto* data = static_cast<const uint8_t*>(array->pvData);
    if (data != nullptr)
        bytes.assign(data, data + array->rgsabound[0].cElements);
    return true;
}

} // namespace qelcom
