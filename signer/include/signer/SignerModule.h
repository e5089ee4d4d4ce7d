// The signing module as an in-process COM server: its lock count, its one
// class object, self-registration, and the module-wide objects built when
// the library is loaded and destroyed when it is unloaded.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "platform/com/ComObject.h"
#include "signer/TCryptProvider.h"

class SignerModule {
public:
    static qelcom::ComModule& Module();

    // Load and unload of the library.
    static void Attach();
    static void Detach();

    static qelcom::HRESULT GetClassObject(qelcom::REFCLSID clsid, qelcom::REFIID iid, void** object);
    static qelcom::HRESULT CanUnloadNow();
    // The type information of ISigner, kept for the module's life.
    static qelcom::ITypeInfo* SignerTypeInfo();
    // `modulePath` fills "%MODULE%".
    static qelcom::HRESULT RegisterServer(const std::string& modulePath);
    static qelcom::HRESULT UnregisterServer();

    // The eight named providers, in their fixed order.
    static const std::vector<TCryptProvider>& Providers();
    static const std::u16string& AddressBookStoreName();
    static const std::u16string& PersonalStoreName();
    // The installed providers, filled on demand.
    static std::vector<TCryptProvider>& InstalledProviders();
};
