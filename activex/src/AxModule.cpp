#include "activex/AxModule.h"

#include "activex/CQelPKIServiceControl.h"
#include "activex/QelPKIServiceControl.h"
#include "platform/Registrar.h"
#include "platform/com/ComRegistration.h"

namespace qelax {

using namespace qelcom;
using qelwin::RegistrarKey;
using qelwin::RegistrarValue;

namespace {

struct ModuleObjects {
    ComModule module;
    ClassFactory factory{&CQelPKIServiceControl::Create, module};
    InterfaceTypeInfo controlTypeInfo{InterfaceDescription{
        IID_IQelPKIServiceControl, u"IQelPKIServiceControl", u"IQelPKIServiceControl Interface", TKIND_DISPATCH,
        TYPEFLAG_FDUAL | TYPEFLAG_FOLEAUTOMATION | TYPEFLAG_FDISPATCHABLE, 1, 3}};
};

ModuleObjects* g_objects = nullptr;

ModuleObjects& Ensure() {
    if (g_objects == nullptr)
        AxModule::Attach();
    return *g_objects;
}

RegistrarKey Key(const std::string& name, RegistrarKey::Removal removal, std::vector<RegistrarValue> values = {},
                 std::vector<RegistrarKey> subkeys = {}) {
    return RegistrarKey{name, removal, std::move(values), std::move(subkeys)};
}

RegistrarValue Default(const std::string& text) { return RegistrarValue{"", qelwin::REG_SZ, text, 0}; }

// The control's script (the module's own script is empty).
std::vector<RegistrarKey> ControlScript() {
    using Removal = RegistrarKey::Removal;
    RegistrarKey control = Key(
        GuidToString(CLSID_QelPKIServiceControl), Removal::ForceRemove, {Default("QelPKIServiceControl Class")},
        {Key("Programmable", Removal::ForceRemove),
         Key("InprocServer32", Removal::Plain,
             {Default("%MODULE%"), RegistrarValue{"ThreadingModel", qelwin::REG_SZ, "Apartment", 0}}),
         Key("Control", Removal::ForceRemove), Key("ToolboxBitmap32", Removal::ForceRemove, {Default("%MODULE%, 106")}),
         Key("MiscStatus", Removal::Plain, {Default("0")}, {Key("1", Removal::Plain, {Default("%OLEMISC%")})}),
         Key("TypeLib", Removal::Plain, {Default(GuidToString(LIBID_AxExtensionLib))}),
         Key("Version", Removal::Plain, {Default("1.0")})});
    return {Key("CLSID", Removal::NoRemove, {}, {control})};
}

qelwin::RegistrarReplacements Replacements(const std::string& modulePath) {
    return {{"MODULE", modulePath},
            {"APPID", GuidToString(APPID_QelPKIServiceActiveX)},
            {"OLEMISC", std::to_string(kQelPKIServiceControlMiscStatus)}};
}

} // namespace

void AxModule::Attach() {
    if (g_objects == nullptr)
        g_objects = new ModuleObjects();
}

void AxModule::Detach() {
    delete g_objects;
    g_objects = nullptr;
}

ComModule& AxModule::Module() { return Ensure().module; }
ITypeInfo* AxModule::ControlTypeInfo() { return &Ensure().controlTypeInfo; }

HRESULT AxModule::GetClassObject(REFCLSID clsid, REFIID iid, void** object) {
    if (object == nullptr)
        return E_POINTER;
    *object = nullptr;
    if (clsid != CLSID_QelPKIServiceControl)
        return CLASS_E_CLASSNOTAVAILABLE;
    return Ensure().factory.QueryInterface(iid, object);
}

HRESULT AxModule::CanUnloadNow() { return Module().LockCount() == 0 ? S_OK : S_FALSE; }

HRESULT AxModule::RegisterServer(const std::string& modulePath) {
    const qelwin::LONG rc =
        qelwin::ApplyRegistrar(qelwin::HKEY_CLASSES_ROOT, ControlScript(), Replacements(modulePath), true);
    if (rc != 0)
        return HresultFromWin32(static_cast<uint32_t>(rc));
    return RegisterTypeLibrary(LIBID_AxExtensionLib, 1, 0, "AxExtensionLib", modulePath);
}

HRESULT AxModule::UnregisterServer() {
    const qelwin::LONG rc = qelwin::ApplyRegistrar(qelwin::HKEY_CLASSES_ROOT, ControlScript(), Replacements(""), false);
    if (rc != 0)
        return HresultFromWin32(static_cast<uint32_t>(rc));
    return UnRegisterTypeLibrary(LIBID_AxExtensionLib, 1, 0);
}

} // namespace qelax
