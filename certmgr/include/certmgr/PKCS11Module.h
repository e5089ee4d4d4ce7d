// A PKCS#11 module loaded at run time by file name, with its slots as
// readers. Every PKCS#11 result is judged by Exceptions::CheckRV.
#pragma once

#include <memory>
#include <string>

#include "certmgr/DynamicLibrary.h"
#include "certmgr/InfoRecords.h"
#include "certmgr/Pkcs11.h"
#include "certmgr/extensions/Factory.h"
#include "common/QelContainers.h"

namespace QelCertMgrc {

class Reader;

namespace Extensions {
namespace Starcos {
class TarnelModule;
}
} // namespace Extensions

class PKCS11Module : public Extensions::Factory<PKCS11Module> {
public:
    // Loads the file and binds C_GetFunctionList (FileOpenFailed,
    // FuncLoadFailed, or the exception of its result).
    explicit PKCS11Module(const std::wstring& fileName);
    // C_Finalize when the module was initialised and not yet finalised; its
    // failure is ignored.
    ~PKCS11Module() override;
    PKCS11Module(const PKCS11Module&) = delete;
    PKCS11Module& operator=(const PKCS11Module&) = delete;

    // C_Initialize without arguments, then C_GetInfo.
    void Initialize();
    // C_Finalize, once per successful Initialize; nothing otherwise.
    void Finalize();
    bool IsInitialized() const { return initialized_; }

    // The readers of the last enumeration; with refresh, enumerates all
    // slots again (destroying the previous readers). invalidateCache makes
    // the Tarnel module drop its cached reader and card state first.
    qelstd::QelVector<Reader*>& GetReaders(bool refresh, bool invalidateCache);

    const ModuleInfo& GetInfo() const { return info_; }
    CK_FUNCTION_LIST_PTR GetFunctionList() const { return functions_; }
    DynamicLibrary& GetLibrary() { return *library_; }

    bool IsTarnelModule() const;
    bool IsGemaltoModule() const;

    // The Tarnel module binding, or null for any other module.
    Extensions::Starcos::TarnelModule* GetTarnelModuleExtension();

private:
    void ClearReaders();
    CK_RV ListSlots(Extensions::Starcos::TarnelModule* tarnel, CK_SLOT_ID_PTR slots, CK_ULONG* count,
                    bool invalidateCache);

    std::unique_ptr<DynamicLibrary> library_;
    CK_FUNCTION_LIST_PTR functions_ = nullptr;
    qelstd::QelVector<Reader*> readers_;
    ModuleInfo info_;
    bool initialized_ = false;
};

} // namespace QelCertMgrc
