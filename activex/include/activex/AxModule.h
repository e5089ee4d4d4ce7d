// The module object of libQelPKIServiceActiveX.so: its lock count, the
// control's class factory and type information, and its registration.
#pragma once

#include <string>

#include "platform/com/ComObject.h"
#include "platform/com/TypeInfo.h"

namespace qelax {

class AxModule {
public:
    static void Attach();
    static void Detach();
    static qelcom::ComModule& Module();
    static qelcom::ITypeInfo* ControlTypeInfo();

    static qelcom::HRESULT GetClassObject(qelcom::REFCLSID clsid, qelcom::REFIID iid, void** object);
    static qelcom::HRESULT CanUnloadNow();
    static qelcom::HRESULT RegisterServer(const std::string& modulePath);
    static qelcom::HRESULT UnregisterServer();
};

} // namespace qelax
