/*
 * Exposes the signing engine as a COM object that is driven through IDispatch. A caller turns a
 * name into a number with GetIDsOfNames, and Invoke finds that number in the SignerMembers table,
 * unpacks the arguments and runs the member's function on the object's own engine. The object also
 * keeps the site of its OLE host, and the helpers at the end convert errors and BSTR texts for the
 * member functions.
 */
#include "signer/CSigner.h"

#include "platform/LastError.h"
#include "platform/com/Dispatch.h"
#include "platform/com/TypeInfo.h"
#include "signer/SignerMembers.h"
#include "signer/SignerModule.h"

using namespace qelcom;

const CLSID CLSID_Signer = {0x1AE23F24, 0xD3E4, 0x4C57, {0x84, 0x68, 0x66, 0x18, 0xB9, 0xB8, 0xB7, 0x0F}};
const IID IID_ISigner = {0xDC6928F9, 0x6913, 0x49F6, {0xB4, 0x42, 0x50, 0x5D, 0x0B, 0x96, 0x38, 0xA6}};
const GUID LIBID_QELSIGNERLib = {0xC9CA7820, 0x9929, 0x4997, {0xA1, 0xBC, 0xB7, 0xD5, 0x05, 0x71, 0x40, 0xA0}};

// Each object holds one module lock for its whole life; the destructor gives it back.
CSigner::CSigner(IUnknown* outer) : ComObjectRoot(outer) { SignerModule::Module().Lock(); }

CSigner::~CSigner() {
    SignerModule::Module().Unlock();
    if (clientSite_ != nullptr)
        clientSite_->Release();
}

HRESULT CSigner::Create(IUnknown* outer, REFIID iid, void** object) {
    return CreateComObject<CSigner>(outer, iid, object);
}

IUnknown* CSigner::FindInterface(REFIID iid) {
    // ISigner is reached through IDispatch only (its type information
    // describes no table beyond IDispatch's), so its own IID is not given
    // out: an early-bound caller would call past the table's end.
    if (iid == IID_IUnknown || iid == IID_IDispatch)
        return static_cast<ISigner*>(this);
    if (iid == IID_IOleObject)
        return static_cast<IOleObject*>(this);
    return nullptr;
}

HRESULT CSigner::GetTypeInfoCount(unsigned* count) {
    if (count == nullptr)
        return E_POINTER;
    *count = 1;
    return S_OK;
}

HRESULT CSigner::GetTypeInfo(unsigned index, uint32_t, ITypeInfo** info) {
    if (info == nullptr)
        return E_POINTER;
    *info = nullptr;
    if (index != 0)
        return DISP_E_BADINDEX;
    *info = SignerModule::SignerTypeInfo();
    (*info)->AddRef();
    // The caller receives its own reference, while the module keeps the one it hands out here.
    return S_OK;
}

HRESULT CSigner::GetIDsOfNames(REFIID iid, const char16_t* const* names, unsigned count, uint32_t,
                               DISPID* ids) {
    if (iid != GUID{})
        return DISP_E_UNKNOWNINTERFACE;
    return SignerModule::SignerTypeInfo()->GetIDsOfNames(names, count, ids);
}

HRESULT CSigner::Invoke(DISPID id, REFIID iid, uint32_t, uint16_t flags, DISPPARAMS* params, VARIANT* result,
                        EXCEPINFO*, unsigned* argumentError) {
    if (iid != GUID{})
        return DISP_E_UNKNOWNINTERFACE;
    std::vector<INVOKEKIND> kinds;
    if (!InvokeKinds(flags, kinds))
        return E_INVALIDARG;
    // One call may allow several kinds, so they are tried in the order InvokeKinds gave, and the
    // first kind that has a member with this number wins.
    for (INVOKEKIND kind : kinds) {
        for (const SignerMember& member : SignerMembers()) {
            if (member.description.id != id || member.description.kind != kind)
                continue;
            DispatchArguments arguments;
            const HRESULT hr = arguments.Read(member.description, params, argumentError);
            if (Failed(hr))
                return hr;
            // Checked after the arguments, so a call with bad arguments reports those first.
            if (member.call == nullptr)
                return E_NOTIMPL;
            SignerCall call{engine_, arguments, result};
            return member.call(call);
        }
    }
    return DISP_E_MEMBERNOTFOUND;
}

HRESULT CSigner::SetClientSite(IOleClientSite* site) {
    if (site != nullptr) {
        TSigner::SetHosted();
        // The new site is referenced before the old one is released; setting the same site again
        // could otherwise destroy it in between.
        site->AddRef();
    }
    if (clientSite_ != nullptr)
        clientSite_->Release();
    clientSite_ = site;
    return S_OK;
}

HRESULT CSigner::GetClientSite(IOleClientSite** site) {
    if (site == nullptr)
        return E_POINTER;
    *site = clientSite_;
    if (clientSite_ != nullptr)
        clientSite_->AddRef();
    return S_OK;
}

// Turns the last error into a failure code. Zero becomes NTE_FAIL, so a failure never reads as
// success; a value with the top bit set is already an HRESULT and passes unchanged; a plain code
// such as 5 becomes 0x80070005.
HRESULT CSigner::ErrorResult() {
    uint32_t error = qelwin::GetLastError();
    if (error == 0)
        return NTE_FAIL;
    if (static_cast<int32_t>(error) < 0)
        return static_cast<HRESULT>(error);
    return HresultFromWin32(error);
}

std::u16string CSigner::StringIn(BSTR text) {
    return text == nullptr ? std::u16string() : std::u16string(text);
}

// Takes the BSTR's bytes by its stored length, so zero bytes and an odd last byte survive, unlike
// in StringIn, which stops at the first zero character.
std::string CSigner::BytesIn(BSTR text) {
    return text == nullptr ? std::string() : std::string(reinterpret_cast<const char*>(text), SysStringByteLen(text));
}

// An empty text goes out as a null BSTR, which COM treats as an empty string. False means the
// allocation failed, and out is then untouched. The caller owns the new string.
bool CSigner::StringOut(const std::u16string& text, BSTR* out) {
    if (text.empty()) {
        *out = nullptr;
        return true;
    }
    BSTR copy = SysAllocStringByteLen(reinterpret_cast<const char*>(text.data()),
                                      static_cast<uint32_t>(text.size() * sizeof(char16_t)));
    if (copy == nullptr)
        return false;
    *out = copy;
    return true;
}
