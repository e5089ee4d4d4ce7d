#include "platform/com/ComRegistration.h"

#include <cstdio>
#include <vector>

#include "platform/DynamicLibraryLoader.h"
#include "platform/Registry.h"

namespace qelcom {

using namespace qelwin;

namespace {

HRESULT FromRegistry(LONG code) { return HresultFromWin32(static_cast<uint32_t>(code)); }

HRESULT SetDefaultValue(const std::string& path, const std::string& name, const std::string& text) {
    HKEY key = nullptr;
    LONG rc = RegCreateKeyExA(HKEY_CLASSES_ROOT, path.c_str(), 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &key, nullptr);
    if (rc != 0)
        return FromRegistry(rc);
    rc = RegSetValueExA(key, name.c_str(), 0, REG_SZ, reinterpret_cast<const BYTE*>(text.c_str()),
                        static_cast<DWORD>(text.size() + 1));
    RegCloseKey(key);
    return FromRegistry(rc);
}

// Deletes `path` when it has neither subkeys nor values.
void DeleteIfEmpty(const std::string& path) {
    HKEY key = nullptr;
    if (RegOpenKeyExA(HKEY_CLASSES_ROOT, path.c_str(), 0, KEY_READ, &key) != 0)
        return;
    DWORD subKeys = 0;
    DWORD values = 0;
    LONG rc = RegQueryInfoKeyA(key, nullptr, nullptr, nullptr, &subKeys, nullptr, nullptr, &values, nullptr, nullptr,
                               nullptr, nullptr);
    RegCloseKey(key);
    if (rc == 0 && subKeys == 0 && values == 0)
        RegDeleteKeyA(HKEY_CLASSES_ROOT, path.c_str());
}

std::string CategoriesPath(REFCLSID clsid) { return "CLSID\\" + GuidToString(clsid) + "\\Implemented Categories"; }

std::string TypeLibVersionPath(const GUID& libid, unsigned major, unsigned minor) {
    char version[24];
    snprintf(version, sizeof version, "%x.%x", major, minor);
    return "TypeLib\\" + GuidToString(libid) + "\\" + version;
}

} // namespace

HRESULT RegisterClassImplCategories(REFCLSID clsid, const std::vector<CATID>& categories) {
    for (const CATID& category : categories) {
        HKEY key = nullptr;
        std::string path = CategoriesPath(clsid) + "\\" + GuidToString(category);
        LONG rc =
            RegCreateKeyExA(HKEY_CLASSES_ROOT, path.c_str(), 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &key, nullptr);
        if (rc != 0)
            return FromRegistry(rc);
        RegCloseKey(key);
    }
    return S_OK;
}

HRESULT UnRegisterClassImplCategories(REFCLSID clsid, const std::vector<CATID>& categories) {
    for (const CATID& category : categories)
        RegDeleteTreeA(HKEY_CLASSES_ROOT, (CategoriesPath(clsid) + "\\" + GuidToString(category)).c_str());
    DeleteIfEmpty(CategoriesPath(clsid));
    return S_OK;
}

HRESULT RegisterTypeLibrary(const GUID& libid, unsigned major, unsigned minor, const std::string& helpText,
                            const std::string& path) {
    const std::string base = TypeLibVersionPath(libid, major, minor);
    HRESULT hr = SetDefaultValue(base, "", helpText);
    if (!Failed(hr))
        hr = SetDefaultValue(base + "\\0\\linux64", "", path);
    if (!Failed(hr))
        hr = SetDefaultValue(base + "\\FLAGS", "", "0");
    return hr;
}

HRESULT UnRegisterTypeLibrary(const GUID& libid, unsigned major, unsigned minor) {
    LONG rc = RegDeleteTreeA(HKEY_CLASSES_ROOT, TypeLibVersionPath(libid, major, minor).c_str());
    DeleteIfEmpty("TypeLib\\" + GuidToString(libid));
    DeleteIfEmpty("TypeLib");
    return rc == 0 || rc == 2 ? S_OK : FromRegistry(rc);
}

HRESULT CoGetClassObject(REFCLSID clsid, REFIID iid, void** object) {
    if (object == nullptr)
        return E_POINTER;
    *object = nullptr;
    HKEY key = nullptr;
    std::string path = "CLSID\\" + GuidToString(clsid) + "\\InprocServer32";
    if (RegOpenKeyExA(HKEY_CLASSES_ROOT, path.c_str(), 0, KEY_READ, &key) != 0)
        return REGDB_E_CLASSNOTREG;
    DWORD type = 0;
    DWORD size = 0;
    std::vector<char> library;
    LONG rc = RegQueryValueExA(key, "", nullptr, &type, nullptr, &size);
    if (rc == 0 && type == REG_SZ) {
        library.assign(size + 1, 0);
        rc = RegQueryValueExA(key, "", nullptr, &type, reinterpret_cast<BYTE*>(library.data()), &size);
    }
    RegCloseKey(key);
    if (rc != 0 || library.empty() || library[0] == 0)
        return REGDB_E_CLASSNOTREG;
    LibraryHandle module = LoadLibraryFile(library.data());
    if (module == nullptr)
        return HresultFromWin32(kErrorModuleNotFound);
    auto getClassObject = reinterpret_cast<DllGetClassObjectFn>(LibrarySymbol(module, "DllGetClassObject"));
    if (getClassObject == nullptr) {
        FreeLibraryFile(module);
        return HresultFromWin32(kErrorProcNotFound);
    }
    return getClassObject(clsid, iid, object);
}

HRESULT CoCreateInstance(REFCLSID clsid, IUnknown* outer, REFIID iid, void** object) {
    if (object == nullptr)
        return E_POINTER;
    *object = nullptr;
    void* factory = nullptr;
    HRESULT hr = CoGetClassObject(clsid, IID_IClassFactory, &factory);
    if (Failed(hr))
        return hr;
    auto* classFactory = static_cast<IClassFactory*>(factory);
    hr = classFactory->CreateInstance(outer, iid, object);
    classFactory->Release();
    return hr;
}

} // namespace qelcom
