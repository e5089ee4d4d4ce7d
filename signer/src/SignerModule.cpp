#include "signer/SignerModule.h"

#include "platform/Registrar.h"
#include "platform/com/ComRegistration.h"
#include "platform/com/TypeInfo.h"
#include "signer/CSigner.h"
#include "signer/SignerMembers.h"

#include <memory>

using namespace qelcom;
using qelwin::RegistrarKey;
using qelwin::RegistrarValue;

namespace {

const CATID CATID_SafeForScripting = {0x7DD95801, 0x9882, 0x11CF, {0x9F, 0xA9, 0x00, 0xAA, 0x00, 0x6C, 0x42, 0xC4}};
const CATID CATID_SafeForInitializing = {0x7DD95802, 0x9882, 0x11CF, {0x9F, 0xA9, 0x00, 0xAA, 0x00, 0x6C, 0x42, 0xC4}};
constexpr unsigned kTypeLibMajor = 1;
constexpr unsigned kTypeLibMinor = 92;
constexpr uint16_t kCanCreate = 0x0002;

std::vector<std::unique_ptr<InterfaceTypeInfo>> EnumerationTypes() {
    std::vector<std::unique_ptr<InterfaceTypeInfo>> types;
    for (const SignerEnumeration& enumeration : SignerEnumerations())
        types.push_back(std::make_unique<InterfaceTypeInfo>(InterfaceDescription{
            GUID{}, enumeration.name, u"", TKIND_ENUM, 0, 0, 0, {}, enumeration.constants}));
    return types;
}

std::vector<MemberDescription> SignerMemberDescriptions() {
    std::vector<MemberDescription> members;
    for (const SignerMember& member : SignerMembers())
        members.push_back(member.description);
    return members;
}

std::vector<InterfaceTypeInfo*> LibraryTypes(const std::vector<std::unique_ptr<InterfaceTypeInfo>>& enumerations,
                                             InterfaceTypeInfo& signer, InterfaceTypeInfo& signerClass) {
    std::vector<InterfaceTypeInfo*> types;
    for (const auto& enumeration : enumerations)
        types.push_back(enumeration.get());
    types.push_back(&signer);
    types.push_back(&signerClass);
    return types;
}

// What exists between load and unload, built in this order.
struct ModuleObjects {
    ComModule module;
    ClassFactory factory{&CSigner::Create, module};
    // The library QELSIGNERLib: the enumerations (an argument names one by
    // its index), ISigner as late-bound callers see it, the class Signer.
    std::vector<std::unique_ptr<InterfaceTypeInfo>> enumerations = EnumerationTypes();
    InterfaceTypeInfo signerTypeInfo{InterfaceDescription{
        IID_ISigner, u"ISigner", u"ISigner v1.92 Interface", TKIND_DISPATCH,
        TYPEFLAG_FOLEAUTOMATION | TYPEFLAG_FDISPATCHABLE, 1, 0, SignerMemberDescriptions()}};
    InterfaceTypeInfo signerClassTypeInfo{
        InterfaceDescription{CLSID_Signer, u"Signer", u"QelSign Class", TKIND_COCLASS, kCanCreate, 1, 0}};
    TypeLibrary library{LibraryDescription{LIBID_QELSIGNERLib, u"QELSIGNERLib", u"QelSign 1.92", kTypeLibMajor,
                                           kTypeLibMinor, 0x409},
                        LibraryTypes(enumerations, signerTypeInfo, signerClassTypeInfo)};
    std::vector<TCryptProvider> providers{
        {"Qel Kelvra CSP v1.0", 1},
        {"Isabel SC Cryptographic Provider 1", 1},
        {"Microsoft Base Smart Card Crypto Provider", 1},
        {"Microsoft Enhanced Cryptographic Provider v1.0", 1},
        {"Microsoft Enhanced RSA and AES Cryptographic Provider", 24},
        {"Microsoft Enhanced RSA and AES Cryptographic Provider (Prototype)", 24},
        {"Microsoft Strong Cryptographic Provider", 1},
        {"TarnelCSP", 1},
    };
    std::u16string addressBook = u"AddressBook";
    std::u16string personal = u"MY";
    std::vector<TCryptProvider> installed;
};

// A plain pointer: the objects go exactly when the library is unloaded,
// never through a second destruction at exit.
ModuleObjects* g_objects = nullptr;

ModuleObjects& Ensure() {
    if (g_objects == nullptr)
        SignerModule::Attach();
    return *g_objects;
}

std::vector<RegistrarKey> RegistrarScript() {
    using Removal = RegistrarKey::Removal;
    const std::string clsid = GuidToString(CLSID_Signer);
    const RegistrarValue description{"", qelwin::REG_SZ, "QelSign Class", 0};
    auto keyWithDefault = [](const std::string& name, const std::string& text) {
        return RegistrarKey{name, Removal::Plain, {RegistrarValue{"", qelwin::REG_SZ, text, 0}}, {}};
    };
    RegistrarKey versioned{"QelSign.QelSign.1.0", Removal::Plain, {description}, {keyWithDefault("CLSID", clsid)}};
    RegistrarKey independent{"QelSign.QelSign",
                             Removal::Plain,
                             {description},
                             {keyWithDefault("CLSID", clsid), keyWithDefault("CurVer", "QelSign.QelSign.1.0")}};
    RegistrarKey server{"InprocServer32",
                        Removal::Plain,
                        {RegistrarValue{"", qelwin::REG_SZ, "%MODULE%", 0},
                         RegistrarValue{"ThreadingModel", qelwin::REG_SZ, "Apartment", 0}},
                        {}};
    RegistrarKey classKey{clsid,
                          Removal::ForceRemove,
                          {description},
                          {keyWithDefault("ProgID", "QelSign.QelSign.1.0"),
                           keyWithDefault("VersionIndependentProgID", "QelSign.QelSign"),
                           RegistrarKey{"Programmable", Removal::ForceRemove, {}, {}}, server,
                           keyWithDefault("TypeLib", GuidToString(LIBID_QELSIGNERLib))}};
    RegistrarKey classes{"CLSID", Removal::NoRemove, {}, {classKey}};
    return {versioned, independent, classes};
}

} // namespace

void SignerModule::Attach() {
    if (g_objects == nullptr)
        g_objects = new ModuleObjects();
}

void SignerModule::Detach() {
    delete g_objects;
    g_objects = nullptr;
}

ComModule& SignerModule::Module() { return Ensure().module; }

HRESULT SignerModule::GetClassObject(REFCLSID clsid, REFIID iid, void** object) {
    if (object == nullptr)
        return E_POINTER;
    *object = nullptr;
    if (clsid != CLSID_Signer)
        return CLASS_E_CLASSNOTAVAILABLE;
    return Ensure().factory.QueryInterface(iid, object);
}

HRESULT SignerModule::CanUnloadNow() { return Module().LockCount() == 0 ? S_OK : S_FALSE; }

HRESULT SignerModule::RegisterServer(const std::string& modulePath) {
    qelwin::LONG rc = qelwin::ApplyRegistrar(qelwin::HKEY_CLASSES_ROOT, RegistrarScript(), {{"MODULE", modulePath}}, true);
    if (rc != 0)
        return HresultFromWin32(static_cast<uint32_t>(rc));
    HRESULT hr = RegisterTypeLibrary(LIBID_QELSIGNERLib, kTypeLibMajor, kTypeLibMinor, "QelSign 1.92", modulePath);
    if (Failed(hr))
        return hr;
    // Safe for scripting and initialising; its result is not reported.
    RegisterClassImplCategories(CLSID_Signer, {CATID_SafeForScripting, CATID_SafeForInitializing});
    return hr;
}

HRESULT SignerModule::UnregisterServer() {
    UnRegisterClassImplCategories(CLSID_Signer, {CATID_SafeForScripting, CATID_SafeForInitializing});
    qelwin::LONG rc = qelwin::ApplyRegistrar(qelwin::HKEY_CLASSES_ROOT, RegistrarScript(), {{"MODULE", ""}}, false);
    if (rc != 0)
        return HresultFromWin32(static_cast<uint32_t>(rc));
    return UnRegisterTypeLibrary(LIBID_QELSIGNERLib, kTypeLibMajor, kTypeLibMinor);
}

ITypeInfo* SignerModule::SignerTypeInfo() { return &Ensure().signerTypeInfo; }

const std::vector<TCryptProvider>& SignerModule::Providers() { return Ensure().providers; }
const std::u16string& SignerModule::AddressBookStoreName() { return Ensure().addressBook; }
const std::u16string& SignerModule::PersonalStoreName() { return Ensure().personal; }
std::vector<TCryptProvider>& SignerModule::InstalledProviders() { return Ensure().installed; }
