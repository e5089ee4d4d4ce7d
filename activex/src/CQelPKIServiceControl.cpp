#include "activex/CQelPKIServiceControl.h"

#include <cstring>

#include "activex/AxLog.h"
#include "activex/AxModule.h"
#include "platform/TextConv.h"
#include "platform/Utf16Text.h"
#include "platform/com/TypeInfo.h"
#include "platform/com/Variant.h"

namespace qelax {

using namespace qelcom;

namespace {

std::optional<std::string> Utf8Of(BSTR text) {
    if (text == nullptr)
        return std::string();
    return qelwin::Utf16ToUtf8(text, SysStringLen(text));
}

// The agent's text is UTF-8 by protocol; a damaged sequence is shown as U+FFFD.
BSTR BstrOf(const std::string& utf8) {
    std::optional<std::u16string> utf16 = qelwin::Utf8ToUtf16(utf8);
    if (!utf16)
        utf16 = qelwin::WideToUtf16(qelwin::Utf8ToWideLossy(utf8));
    if (!utf16)
        return nullptr;
    return SysAllocStringLen(utf16->data(), static_cast<uint32_t>(utf16->size()));
}

std::u16string Utf16Of(const std::string& text) {
    return qelwin::WideToUtf16(qelwin::Utf8ToWideLossy(text)).value_or(std::u16string());
}

} // namespace

CQelPKIServiceControl::CQelPKIServiceControl(IUnknown* outer)
    : ComObjectRoot(outer), events_(*this, DIID__IQelPKIServiceControlEvents),
      relay_([this] { events_.Fire(DISPID_MessageReady); }) {
    AxModule::Module().Lock();
    relay_.Start();
}

CQelPKIServiceControl::~CQelPKIServiceControl() {
    if (site_ != nullptr)
        site_->Release();
    AxModule::Module().Unlock();
}

HRESULT CQelPKIServiceControl::Create(IUnknown* outer, REFIID iid, void** object) {
    return CreateComObject<CQelPKIServiceControl>(outer, iid, object);
}

IUnknown* CQelPKIServiceControl::FindInterface(REFIID iid) {
    if (iid == IID_IUnknown || iid == IID_IDispatch || iid == IID_IQelPKIServiceControl)
        return static_cast<IQelPKIServiceControl*>(this);
    if (iid == IID_IConnectionPointContainer)
        return static_cast<IConnectionPointContainer*>(this);
    if (iid == IID_IObjectWithSite)
        return static_cast<IObjectWithSite*>(this);
    if (iid == IID_IObjectSafety)
        return static_cast<IObjectSafety*>(this);
    if (iid == IID_IObjectSafetySiteLock)
        return static_cast<IObjectSafetySiteLock*>(this);
    return nullptr;
}

HRESULT CQelPKIServiceControl::GetTypeInfoCount(unsigned* count) {
    if (count == nullptr)
        return E_POINTER;
    *count = 1;
    return S_OK;
}

HRESULT CQelPKIServiceControl::GetTypeInfo(unsigned index, uint32_t, ITypeInfo** info) {
    if (info == nullptr)
        return E_POINTER;
    *info = nullptr;
    if (index != 0)
        return DISP_E_BADINDEX;
    *info = AxModule::ControlTypeInfo();
    (*info)->AddRef();
    return S_OK;
}

HRESULT CQelPKIServiceControl::GetIDsOfNames(REFIID, const char16_t* const* names, unsigned count, uint32_t,
                                             DISPID* ids) {
    if (names == nullptr || ids == nullptr || count == 0)
        return E_INVALIDARG;
    static const struct {
        const char16_t* name;
        DISPID id;
    } kMembers[] = {{u"SendMessage", DISPID_SendMessage},
                    {u"GetMessage", DISPID_GetMessage},
                    {u"MessageAvailable", DISPID_MessageAvailable}};
    for (unsigned i = 0; i < count; ++i)
        ids[i] = -1;
    for (const auto& member : kMembers)
        if (names[0] != nullptr && std::u16string(names[0]) == member.name)
            ids[0] = member.id;
    // The members take no named arguments.
    return ids[0] == -1 || count > 1 ? DISP_E_UNKNOWNNAME : S_OK;
}

HRESULT CQelPKIServiceControl::Invoke(DISPID id, REFIID, uint32_t, uint16_t flags, DISPPARAMS* params,
                                      VARIANT* result, EXCEPINFO*, unsigned* argumentError) {
    if (!(flags & DISPATCH_METHOD) && !(id != DISPID_SendMessage && (flags & DISPATCH_PROPERTYGET)))
        return DISP_E_MEMBERNOTFOUND;
    const uint32_t arguments = params == nullptr ? 0 : params->cArgs;
    if (params != nullptr && params->cNamedArgs != 0)
        return DISP_E_PARAMNOTFOUND;
    switch (id) {
    case DISPID_SendMessage: {
        if (arguments != 1)
            return DISP_E_BADPARAMCOUNT;
        const VARIANT& message = params->rgvarg[0];
        if (message.vt != VT_BSTR && message.vt != VT_EMPTY) {
            if (argumentError != nullptr)
                *argumentError = 0;
            return DISP_E_TYPEMISMATCH;
        }
        return SendMessage(message.vt == VT_BSTR ? message.bstrVal : nullptr);
    }
    case DISPID_GetMessage: {
        if (arguments != 0)
            return DISP_E_BADPARAMCOUNT;
        BSTR message = nullptr;
        const HRESULT hr = GetMessage(&message);
        if (result != nullptr && !Failed(hr) && message != nullptr) {
            VariantInit(result);
            result->vt = VT_BSTR;
            result->bstrVal = message;
        } else {
            SysFreeString(message);
            if (result != nullptr)
                VariantInit(result);
        }
        return hr;
    }
    case DISPID_MessageAvailable: {
        if (arguments != 0)
            return DISP_E_BADPARAMCOUNT;
        uint32_t n = 0;
        const HRESULT hr = MessageAvailable(&n);
        if (result != nullptr && !Failed(hr)) {
            VariantInit(result);
            result->vt = VT_UI4;
            result->ulVal = n;
        }
        return hr;
    }
    default:
        return DISP_E_MEMBERNOTFOUND;
    }
}

HRESULT CQelPKIServiceControl::SendMessage(BSTR msgIn) { return relay_.SendMessage(Utf8Of(msgIn)); }

HRESULT CQelPKIServiceControl::GetMessage(BSTR* msgOut) {
    if (msgOut == nullptr)
        return E_POINTER;
    const std::optional<std::string> message = relay_.GetMessage();
    if (message) {
        BSTR text = BstrOf(*message);
        if (text == nullptr)
            return E_OUTOFMEMORY;
        *msgOut = text;
    }
    return S_OK;
}

HRESULT CQelPKIServiceControl::MessageAvailable(uint32_t* n) {
    if (n == nullptr)
        return E_POINTER;
    const size_t count = relay_.MessageAvailable();
    if (count != 0)
        *n = static_cast<uint32_t>(count);
    return S_OK;
}

HRESULT CQelPKIServiceControl::FindConnectionPoint(REFIID iid, IConnectionPoint** point) {
    if (point == nullptr)
        return E_POINTER;
    *point = nullptr;
    if (iid != DIID__IQelPKIServiceControlEvents)
        return CONNECT_E_NOCONNECTION;
    events_.AddRef();
    *point = &events_;
    return S_OK;
}

HRESULT CQelPKIServiceControl::SetSite(IUnknown* site) {
    if (site != nullptr)
        site->AddRef();
    if (site_ != nullptr)
        site_->Release();
    site_ = site;
    return S_OK;
}

HRESULT CQelPKIServiceControl::GetSite(REFIID iid, void** site) {
    if (site == nullptr)
        return E_POINTER;
    *site = nullptr;
    if (site_ == nullptr)
        return E_FAIL;
    return site_->QueryInterface(iid, site);
}

bool CQelPKIServiceControl::PageApproved() {
    if (site_ == nullptr)
        return false;
    void* object = nullptr;
    if (Failed(site_->QueryInterface(IID_IBrowserSite, &object)))
        return false;
    IBrowserSite* browser = static_cast<IBrowserSite*>(object);
    BstrHolder url;
    uint32_t zone = URLZONE_UNTRUSTED;
    bool approved = false;
    if (!Failed(browser->GetLocationURL(url.out())) && url.get() != nullptr &&
        !Failed(browser->MapUrlToZone(url.get(), &zone))) {
        const std::optional<std::string> page = Utf8Of(url.get());
        approved = page && ApprovePage(ApprovedSiteRows(), *page, zone);
    }
    browser->Release();
    return approved;
}

HRESULT CQelPKIServiceControl::GetInterfaceSafetyOptions(REFIID iid, uint32_t* supported, uint32_t* enabled) {
    if (supported == nullptr || enabled == nullptr)
        return E_POINTER;
    *supported = 0;
    *enabled = 0;
    void* object = nullptr;
    const HRESULT hr = QueryInterface(iid, &object);
    if (Failed(hr))
        return hr;
    static_cast<IUnknown*>(object)->Release();
    *supported = INTERFACESAFE_FOR_UNTRUSTED_CALLER;
    *enabled = PageApproved() ? safetyOptions_ : 0;
    return S_OK;
}

HRESULT CQelPKIServiceControl::SetInterfaceSafetyOptions(REFIID iid, uint32_t mask, uint32_t options) {
    void* object = nullptr;
    if (Failed(QueryInterface(iid, &object)))
        return E_NOINTERFACE;
    static_cast<IUnknown*>(object)->Release();
    if ((mask & ~INTERFACESAFE_FOR_UNTRUSTED_CALLER) != 0 || !PageApproved())
        return E_FAIL;
    safetyOptions_ = (safetyOptions_ & ~mask) | (options & mask);
    return S_OK;
}

HRESULT CQelPKIServiceControl::GetApprovedSites(const SiteLockEntry** sites, uint32_t* count) {
    if (sites == nullptr || count == nullptr)
        return E_POINTER;
    rows_ = ApprovedSiteRows();
    rowTexts_.clear();
    siteEntries_.clear();
    rowTexts_.reserve(rows_.size() * 2);
    for (const SiteRow& row : rows_) {
        rowTexts_.push_back(Utf16Of(row.scheme));
        rowTexts_.push_back(Utf16Of(row.domain));
    }
    for (size_t i = 0; i < rows_.size(); ++i)
        siteEntries_.push_back({rows_[i].allow ? SiteLockEntry::Allow : SiteLockEntry::Deny,
                                rowTexts_[2 * i].c_str(), rowTexts_[2 * i + 1].c_str()});
    *sites = siteEntries_.data();
    *count = static_cast<uint32_t>(siteEntries_.size());
    return S_OK;
}

} // namespace qelax
