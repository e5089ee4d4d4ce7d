// Registry side of COM: component categories, type libraries, and creating
// objects of a registered class (the default value of
// HKEY_CLASSES_ROOT\CLSID\{...}\InprocServer32 names the library, which is loaded and asked through its
// DllGetClassObject; loaded libraries stay loaded).
#pragma once

#include <string>
#include <vector>

#include "platform/com/ComBase.h"

namespace qelcom {

// CLSID\{clsid}\Implemented Categories\{catid} for each category.
HRESULT RegisterClassImplCategories(REFCLSID clsid, const std::vector<CATID>& categories);
HRESULT UnRegisterClassImplCategories(REFCLSID clsid, const std::vector<CATID>& categories);

// TypeLib\{libid}\<major>.<minor hex> with the help text, "0\linux64" = the
// library path and FLAGS "0".
HRESULT RegisterTypeLibrary(const GUID& libid, unsigned major, unsigned minor, const std::string& helpText,
                            const std::string& path);
HRESULT UnRegisterTypeLibrary(const GUID& libid, unsigned major, unsigned minor);

HRESULT CoGetClassObject(REFCLSID clsid, REFIID iid, void** object);
HRESULT CoCreateInstance(REFCLSID clsid, IUnknown* outer, REFIID iid, void** object);

} // namespace qelcom
