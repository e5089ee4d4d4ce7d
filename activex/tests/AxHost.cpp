// A stand-in browser for the ActiveX bridge: registers the module, creates
// a control, places it on a site with a page address and zone, and drives it
// through its dispatch interface as a page script would. Commands come as
// lines on standard input, each answered by one line:
//   register|unregister <module>  install <module> <command line>
//   create  release  site <url> <zone>  sites
//   setsafety <mask> <options>  getsafety  safetyof <iid>
//   send <base64>  sendcall <bytes>  get  count  events  wait <events>
//   ids <name>  invoke <dispid>  quit
// The browser's answers on Protected Mode and the integrity level come from
// AX_HOST_PROTECTED ("0", "1"; unset: not implemented) and AX_HOST_INTEGRITY.
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <dlfcn.h>
#include <iostream>
#include <mutex>
#include <sstream>
#include <string>

#include "activex/AxBase64.h"
#include "activex/QelPKIServiceControl.h"
#include "platform/TextConv.h"
#include "platform/Utf16Text.h"
#include "platform/com/ComRegistration.h"
#include "platform/com/ConnectionPoint.h"
#include "platform/com/ObjectSafety.h"
#include "platform/com/Variant.h"

using namespace qelcom;
using qelax::IQelPKIServiceControl;

extern "C" __attribute__((visibility("default"))) int32_t IEIsProtectedModeProcess(int32_t* isProtected) {
    const char* answer = std::getenv("AX_HOST_PROTECTED");
    if (answer == nullptr)
        return E_NOTIMPL;
    *isProtected = std::strcmp(answer, "1") == 0 ? 1 : 0;
    return S_OK;
}

extern "C" __attribute__((visibility("default"))) int32_t QelProcessIntegrityLevel(uint32_t* level) {
    const char* answer = std::getenv("AX_HOST_INTEGRITY");
    if (answer == nullptr) {
        *level = 0x2000;
        return 0;
    }
    if (std::strcmp(answer, "fail") == 0)
        return 1;
    *level = static_cast<uint32_t>(std::strtoul(answer, nullptr, 0));
    return 0;
}

namespace {

std::u16string U16(const std::string& text) { return qelwin::Utf8ToUtf16(text).value_or(std::u16string()); }

std::string U8(BSTR text) {
    if (text == nullptr)
        return std::string();
    return qelwin::Utf16ToUtf8(text, SysStringLen(text)).value_or(std::string());
}

std::string Hex(HRESULT hr) {
    char text[16];
    std::snprintf(text, sizeof text, "0x%08X", static_cast<unsigned>(hr));
    return text;
}

// The page's event handler: counts MessageReady.
class Sink final : public IDispatch {
public:
    HRESULT QueryInterface(REFIID iid, void** object) override {
        if (iid == IID_IUnknown || iid == IID_IDispatch || iid == qelax::DIID__IQelPKIServiceControlEvents) {
            *object = static_cast<IDispatch*>(this);
            AddRef();
            return S_OK;
        }
        *object = nullptr;
        return E_NOINTERFACE;
    }
    ULONG AddRef() override { return ++refs_; }
    ULONG Release() override { return --refs_; }
    HRESULT GetTypeInfoCount(unsigned* count) override {
        *count = 0;
        return S_OK;
    }
    HRESULT GetTypeInfo(unsigned, uint32_t, ITypeInfo**) override { return E_NOTIMPL; }
    HRESULT Invoke(DISPID id, REFIID, uint32_t, uint16_t flags, DISPPARAMS*, VARIANT*, EXCEPINFO*,
                   unsigned*) override {
        if (id == qelax::DISPID_MessageReady && (flags & DISPATCH_METHOD)) {
            std::lock_guard<std::mutex> lock(mutex_);
            ++events_;
            changed_.notify_all();
        }
        return S_OK;
    }
    long Events() {
        std::lock_guard<std::mutex> lock(mutex_);
        return events_;
    }
    long WaitFor(long count) {
        std::unique_lock<std::mutex> lock(mutex_);
        changed_.wait_for(lock, std::chrono::seconds(20), [&] { return events_ >= count; });
        return events_;
    }
    ULONG References() const { return refs_; }

private:
    std::atomic<ULONG> refs_{1};
    std::mutex mutex_;
    std::condition_variable changed_;
    long events_ = 0;
};

// The control's site: the browser with the page's address and zone.
class Site final : public IBrowserSite {
public:
    Site(std::string url, uint32_t zone) : url_(std::move(url)), zone_(zone) {}
    HRESULT QueryInterface(REFIID iid, void** object) override {
        if (iid == IID_IUnknown || iid == IID_IBrowserSite) {
            *object = static_cast<IBrowserSite*>(this);
            AddRef();
            return S_OK;
        }
        *object = nullptr;
        return E_NOINTERFACE;
    }
    ULONG AddRef() override { return ++refs_; }
    ULONG Release() override {
        const ULONG left = --refs_;
        if (left == 0)
            delete this;
        return left;
    }
    HRESULT GetLocationURL(BSTR* url) override {
        const std::u16string text = U16(url_);
        *url = SysAllocStringLen(text.data(), static_cast<uint32_t>(text.size()));
        return S_OK;
    }
    HRESULT MapUrlToZone(const char16_t*, uint32_t* zone) override {
        *zone = zone_;
        return S_OK;
    }

private:
    std::atomic<ULONG> refs_{1};
    std::string url_;
    uint32_t zone_;
};

struct Host {
    Sink sink;
    IQelPKIServiceControl* control = nullptr;

    HRESULT Invoke(DISPID id, VARIANT* argument, VARIANT* result) {
        DISPPARAMS params{argument, nullptr, argument != nullptr ? 1u : 0u, 0};
        return control->Invoke(id, IID_IUnknown, 0x0400, DISPATCH_METHOD, &params, result, nullptr, nullptr);
    }

    std::string Send(const std::string& utf8) {
        const std::u16string text = U16(utf8);
        VARIANT argument;
        VariantInit(&argument);
        argument.vt = VT_BSTR;
        argument.bstrVal = SysAllocStringLen(text.data(), static_cast<uint32_t>(text.size()));
        const HRESULT hr = Invoke(qelax::DISPID_SendMessage, &argument, nullptr);
        VariantClear(&argument);
        return Hex(hr);
    }

    IObjectSafety* Safety() {
        void* object = nullptr;
        control->QueryInterface(IID_IObjectSafety, &object);
        return static_cast<IObjectSafety*>(object);
    }

    std::string Command(const std::string& line) {
        std::istringstream in(line);
        std::string verb;
        in >> verb;
        if (verb == "register" || verb == "unregister" || verb == "install" || verb == "uninstall") {
            std::string module;
            in >> module;
            void* library = dlopen(module.c_str(), RTLD_NOW | RTLD_LOCAL);
            if (library == nullptr)
                return std::string("error ") + dlerror();
            if (verb == "install" || verb == "uninstall") {
                std::string commandLine;
                std::getline(in, commandLine);
                auto entry = reinterpret_cast<HRESULT (*)(int, const char16_t*)>(dlsym(library, "DllInstall"));
                return Hex(entry(verb == "install", U16(commandLine).c_str()));
            }
            auto entry = reinterpret_cast<HRESULT (*)()>(
                dlsym(library, verb == "register" ? "DllRegisterServer" : "DllUnregisterServer"));
            return Hex(entry());
        }
        if (verb == "create") {
            void* object = nullptr;
            HRESULT hr = CoCreateInstance(qelax::CLSID_QelPKIServiceControl, nullptr, qelax::IID_IQelPKIServiceControl,
                                          &object);
            if (Failed(hr))
                return Hex(hr);
            control = static_cast<IQelPKIServiceControl*>(object);
            void* container = nullptr;
            hr = control->QueryInterface(IID_IConnectionPointContainer, &container);
            if (Failed(hr))
                return Hex(hr);
            IConnectionPoint* point = nullptr;
            hr = static_cast<IConnectionPointContainer*>(container)->FindConnectionPoint(
                qelax::DIID__IQelPKIServiceControlEvents, &point);
            static_cast<IConnectionPointContainer*>(container)->Release();
            if (Failed(hr))
                return Hex(hr);
            uint32_t cookie = 0;
            hr = point->Advise(&sink, &cookie);
            point->Release();
            return Hex(hr) + " " + std::to_string(cookie);
        }
        if (verb == "release") {
            const ULONG left = control->Release();
            control = nullptr;
            return "released " + std::to_string(left) + " sink " + std::to_string(sink.References());
        }
        if (verb == "site") {
            std::string url;
            uint32_t zone = 0;
            in >> url >> zone;
            void* object = nullptr;
            HRESULT hr = control->QueryInterface(IID_IObjectWithSite, &object);
            if (Failed(hr))
                return Hex(hr);
            Site* site = new Site(url, zone);
            hr = static_cast<IObjectWithSite*>(object)->SetSite(site);
            site->Release();
            static_cast<IObjectWithSite*>(object)->Release();
            return Hex(hr);
        }
        if (verb == "setsafety") {
            uint32_t mask = 0, options = 0;
            in >> mask >> options;
            IObjectSafety* safety = Safety();
            const HRESULT hr = safety->SetInterfaceSafetyOptions(IID_IDispatch, mask, options);
            safety->Release();
            return Hex(hr);
        }
        if (verb == "getsafety" || verb == "safetyof") {
            GUID iid = IID_IDispatch;
            if (verb == "safetyof") {
                std::string text;
                in >> text;
                GuidFromString(text, iid);
            }
            IObjectSafety* safety = Safety();
            uint32_t supported = 9, enabled = 9;
            const HRESULT hr = safety->GetInterfaceSafetyOptions(iid, &supported, &enabled);
            safety->Release();
            return Hex(hr) + " " + std::to_string(supported) + " " + std::to_string(enabled);
        }
        if (verb == "sites") {
            void* object = nullptr;
            if (Failed(control->QueryInterface(IID_IObjectSafetySiteLock, &object)))
                return "none";
            const SiteLockEntry* sites = nullptr;
            uint32_t count = 0;
            static_cast<IObjectSafetySiteLock*>(object)->GetApprovedSites(&sites, &count);
            std::string out = std::to_string(count);
            for (uint32_t i = 0; i < count; ++i)
                out += std::string(" ") + (sites[i].action == SiteLockEntry::Allow ? "allow" : "deny") + "|" +
                       qelwin::WideToUtf8Lossy(qelwin::Utf16ToWide(sites[i].scheme).value_or(L"")) + "|" +
                       qelwin::WideToUtf8Lossy(qelwin::Utf16ToWide(sites[i].domain).value_or(L""));
            static_cast<IObjectSafetySiteLock*>(object)->Release();
            return out;
        }
        if (verb == "send") {
            std::string encoded;
            in >> encoded;
            return Send(qelax::AxBase64Decode(encoded));
        }
        if (verb == "sendcall") {
            size_t bytes = 0;
            in >> bytes;
            const std::string head = "{\"type\":\"call\",\"x\":\"";
            const std::string tail = "\"}";
            return Send(head + std::string(bytes - head.size() - tail.size(), 'a') + tail);
        }
        if (verb == "get") {
            VARIANT result;
            VariantInit(&result);
            const HRESULT hr = Invoke(qelax::DISPID_GetMessage, nullptr, &result);
            std::string out = Hex(hr) + " " + (result.vt == VT_BSTR ? qelax::AxBase64Encode(U8(result.bstrVal)) : "null");
            VariantClear(&result);
            return out;
        }
        if (verb == "count") {
            VARIANT result;
            VariantInit(&result);
            const HRESULT hr = Invoke(qelax::DISPID_MessageAvailable, nullptr, &result);
            return Hex(hr) + " " + std::to_string(result.vt == VT_UI4 ? result.ulVal : 0);
        }
        if (verb == "events")
            return std::to_string(sink.Events());
        if (verb == "wait") {
            long count = 0;
            in >> count;
            return std::to_string(sink.WaitFor(count));
        }
        if (verb == "ids") {
            std::string name;
            in >> name;
            const std::u16string wide = U16(name);
            const char16_t* names[] = {wide.c_str()};
            DISPID id = 0;
            const HRESULT hr = control->GetIDsOfNames(IID_IUnknown, names, 1, 0x0400, &id);
            return Hex(hr) + " " + std::to_string(id);
        }
        if (verb == "invoke") {
            DISPID id = 0;
            in >> id;
            return Hex(Invoke(id, nullptr, nullptr));
        }
        if (verb == "iface") {
            std::string text;
            in >> text;
            GUID iid{};
            if (!GuidFromString(text, iid))
                return "bad";
            void* object = nullptr;
            const HRESULT hr = control->QueryInterface(iid, &object);
            if (object != nullptr)
                static_cast<IUnknown*>(object)->Release();
            return Hex(hr);
        }
        return "unknown";
    }
};

} // namespace

int main() {
    Host host;
    std::string line;
    while (std::getline(std::cin, line)) {
        if (line == "quit")
            break;
        std::cout << host.Command(line) << std::endl;
    }
    if (host.control != nullptr)
        host.control->Release();
    return 0;
}
