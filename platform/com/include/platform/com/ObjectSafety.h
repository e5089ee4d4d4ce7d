// What a browser asks of a scriptable control and offers it: the site it
// is placed on, the safety options it must agree to before a page may
// script it, the list of web sites a site-locked control accepts, and the
// browser's side of the site (the page's address and security zone).
#pragma once

#include <cstdint>

#include "platform/com/Bstr.h"
#include "platform/com/ComBase.h"

namespace qelcom {

extern const IID IID_IObjectSafety;
extern const IID IID_IObjectSafetySiteLock;
extern const IID IID_IBrowserSite;

constexpr uint32_t INTERFACESAFE_FOR_UNTRUSTED_CALLER = 0x1;
constexpr uint32_t INTERFACESAFE_FOR_UNTRUSTED_DATA = 0x2;

// Security zones of the browser.
constexpr uint32_t URLZONE_LOCAL_MACHINE = 0;
constexpr uint32_t URLZONE_INTRANET = 1;
constexpr uint32_t URLZONE_TRUSTED = 2;
constexpr uint32_t URLZONE_INTERNET = 3;
constexpr uint32_t URLZONE_UNTRUSTED = 4;

class IObjectWithSite : public IUnknown {
public:
    virtual HRESULT SetSite(IUnknown* site) = 0;
    virtual HRESULT GetSite(REFIID iid, void** site) = 0;

protected:
    ~IObjectWithSite() = default;
};

class IObjectSafety : public IUnknown {
public:
    virtual HRESULT GetInterfaceSafetyOptions(REFIID iid, uint32_t* supported, uint32_t* enabled) = 0;
    virtual HRESULT SetInterfaceSafetyOptions(REFIID iid, uint32_t mask, uint32_t options) = 0;

protected:
    ~IObjectSafety() = default;
};

// One row of a site lock: an action, a scheme and a domain pattern.
struct SiteLockEntry {
    enum Action : uint32_t { Allow = 0, Deny = 1 };
    Action action;
    const char16_t* scheme;
    const char16_t* domain;
};

class IObjectSafetySiteLock : public IUnknown {
public:
    // The rows, owned by the control, and their number.
    virtual HRESULT GetApprovedSites(const SiteLockEntry** sites, uint32_t* count) = 0;

protected:
    ~IObjectSafetySiteLock() = default;
};

// The browser's side of a control's site: where the hosting page came from.
class IBrowserSite : public IUnknown {
public:
    virtual HRESULT GetLocationURL(BSTR* url) = 0;
    virtual HRESULT MapUrlToZone(const char16_t* url, uint32_t* zone) = 0;

protected:
    ~IBrowserSite() = default;
};

} // namespace qelcom
