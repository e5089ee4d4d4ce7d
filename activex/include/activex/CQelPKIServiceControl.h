// The control class: the relay behind the dual interface, its one
// connection point for MessageReady, the site it is placed on and the site
// lock that lets only approved pages script it. View, in-place and data
// interfaces are not offered: no Linux browser hosts the control's window.
#pragma once

#include <string>
#include <vector>

#include "activex/AgentRelay.h"
#include "activex/QelPKIServiceControl.h"
#include "activex/SiteLock.h"
#include "platform/com/ComObject.h"
#include "platform/com/ConnectionPoint.h"
#include "platform/com/ObjectSafety.h"

namespace qelax {

class CQelPKIServiceControl final : public IQelPKIServiceControl,
                                    public qelcom::IConnectionPointContainer,
                                    public qelcom::IObjectWithSite,
                                    public qelcom::IObjectSafety,
                                    public qelcom::IObjectSafetySiteLock,
                                    public qelcom::ComObjectRoot {
public:
    explicit CQelPKIServiceControl(qelcom::IUnknown* outer);
    ~CQelPKIServiceControl() override;

    static qelcom::HRESULT Create(qelcom::IUnknown* outer, qelcom::REFIID iid, void** object);

    qelcom::HRESULT QueryInterface(qelcom::REFIID iid, void** object) override {
        return ExternalQueryInterface(iid, object);
    }
    qelcom::ULONG AddRef() override { return ExternalAddRef(); }
    qelcom::ULONG Release() override { return ExternalRelease(); }

    // IDispatch
    qelcom::HRESULT GetTypeInfoCount(unsigned* count) override;
    qelcom::HRESULT GetTypeInfo(unsigned index, uint32_t locale, qelcom::ITypeInfo** info) override;
    qelcom::HRESULT GetIDsOfNames(qelcom::REFIID iid, const char16_t* const* names, unsigned count, uint32_t locale,
                                  qelcom::DISPID* ids) override;
    qelcom::HRESULT Invoke(qelcom::DISPID id, qelcom::REFIID iid, uint32_t locale, uint16_t flags,
                           qelcom::DISPPARAMS* params, qelcom::VARIANT* result, qelcom::EXCEPINFO* exception,
                           unsigned* argumentError) override;
    // IQelPKIServiceControl
    qelcom::HRESULT SendMessage(qelcom::BSTR msgIn) override;
    qelcom::HRESULT GetMessage(qelcom::BSTR* msgOut) override;
    qelcom::HRESULT MessageAvailable(uint32_t* n) override;
    // IConnectionPointContainer
    qelcom::HRESULT FindConnectionPoint(qelcom::REFIID iid, qelcom::IConnectionPoint** point) override;
    // IObjectWithSite
    qelcom::HRESULT SetSite(qelcom::IUnknown* site) override;
    qelcom::HRESULT GetSite(qelcom::REFIID iid, void** site) override;
    // IObjectSafety
    qelcom::HRESULT GetInterfaceSafetyOptions(qelcom::REFIID iid, uint32_t* supported, uint32_t* enabled) override;
    qelcom::HRESULT SetInterfaceSafetyOptions(qelcom::REFIID iid, uint32_t mask, uint32_t options) override;
    // IObjectSafetySiteLock
    qelcom::HRESULT GetApprovedSites(const qelcom::SiteLockEntry** sites, uint32_t* count) override;

protected:
    qelcom::IUnknown* FindInterface(qelcom::REFIID iid) override;

private:
    bool PageApproved();

    qelcom::ConnectionPointMT events_;
    qelcom::IUnknown* site_ = nullptr;
    uint32_t safetyOptions_ = 0;
    std::vector<SiteRow> rows_;
    std::vector<std::u16string> rowTexts_;
    std::vector<qelcom::SiteLockEntry> siteEntries_;
    AgentRelay relay_; // last: its reader goes before the connection point
};

} // namespace qelax
