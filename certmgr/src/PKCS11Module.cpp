#include "certmgr/PKCS11Module.h"

#include <algorithm>
#include <vector>

#include "certmgr/Exceptions.h"
#include "certmgr/Reader.h"
#include "certmgr/extensions/starcos/TarnelModule.h"
#include "ModuleBounds.h"
#include "platform/ProcessEnd.h"

namespace QelCertMgrc {

using Exceptions::CheckResult;

PKCS11Module::PKCS11Module(const std::wstring& fileName) : library_(new DynamicLibrary(fileName))
{
    auto getFunctionList = reinterpret_cast<CK_C_GetFunctionList>(library_->GetFunction("C_GetFunctionList"));
    CheckResult(getFunctionList(&functions_), true, "C_GetFunctionList");
    if (!functions_)
        Exceptions::ThrowUnhandled(0, "C_GetFunctionList");
}

PKCS11Module::~PKCS11Module()
{
    // At the process's end the module's own clean-up may have run already:
    // it is not called again then, nor unloaded.
    const bool ending = qelwin::ProcessEnding();
    // The module must not keep a prompt of ours once we are gone.
    for (auto& entry : GetExtensionList()) {
        auto* tarnel = dynamic_cast<Extensions::Starcos::TarnelModule*>(entry.second);
        if (tarnel != nullptr && !ending)
            tarnel->WithdrawFromModule();
    }
    try {
        Finalize();
    } catch (...) {
        // A module that fails to finalise is released all the same.
    }
    info_ = ModuleInfo();
    ClearReaders();
    if (ending)
        library_->KeepLoaded();
    library_.reset();
}

void PKCS11Module::Initialize()
{
    // Our callers may come from several threads: the module locks with the
    // system's own primitives (without the flag softhsm2, for one, does not
    // lock at all). A module that cannot is started without.
    CK_C_INITIALIZE_ARGS arguments{};
    arguments.flags = CKF_OS_LOCKING_OK;
    CK_RV rv = functions_->C_Initialize(&arguments);
    if (rv == CKR_CANT_LOCK)
        rv = functions_->C_Initialize(nullptr);
    CheckResult(rv, true, "C_Initialize");
    initialized_ = true;
    qelwin::WatchProcessEnd();
    CK_INFO info{};
    CheckResult(functions_->C_GetInfo(&info), true, "C_GetInfo");
    info_ = ModuleInfo::From(info);
}

void PKCS11Module::Finalize()
{
    if (!initialized_)
        return;
    initialized_ = false;
    if (qelwin::ProcessEnding())
        return;
    CheckResult(functions_->C_Finalize(nullptr), true, "C_Finalize");
}

bool PKCS11Module::IsTarnelModule() const
{
    return info_.manufacturer.compare(L"Qel") == 0 && info_.description.compare(L"Qel Tarnel PKCS#11 Library") == 0;
}

bool PKCS11Module::IsGemaltoModule() const { return info_.manufacturer.compare(L"Gemalto") == 0; }

Extensions::Starcos::TarnelModule* PKCS11Module::GetTarnelModuleExtension()
{
    using Extensions::Starcos::TarnelModule;
    if (TarnelModule* extension = GetExtension<TarnelModule>())
        return extension;
    return CreateExtension<TarnelModule>();
}

void PKCS11Module::ClearReaders()
{
    for (Reader* reader : readers_)
        delete reader;
    readers_.clear();
}

CK_RV PKCS11Module::ListSlots(Extensions::Starcos::TarnelModule* tarnel, CK_SLOT_ID_PTR slots, CK_ULONG* count,
                              bool invalidateCache)
{
    if (tarnel)
        return tarnel->GetSlotListEx(CK_FALSE, slots, count, invalidateCache ? CK_TRUE : CK_FALSE);
    return functions_->C_GetSlotList(CK_FALSE, slots, count);
}

qelstd::QelVector<Reader*>& PKCS11Module::GetReaders(bool refresh, bool invalidateCache)
{
    if (!refresh)
        return readers_;
    Extensions::Starcos::TarnelModule* tarnel = GetTarnelModuleExtension();

    CK_ULONG count = 0;
    CheckResult(ListSlots(tarnel, nullptr, &count, invalidateCache), true, "C_GetSlotList");
    ClearReaders();
    if (ModuleBounds::Checked(count, ModuleBounds::kMaxCount, "C_GetSlotList") == 0)
        return readers_;

    // Slots added between the calls are asked for again, a few times only.
    std::vector<CK_SLOT_ID> slots(count);
    CK_RV rv = ListSlots(tarnel, slots.data(), &count, invalidateCache);
    for (int retry = 0; rv == CKR_BUFFER_TOO_SMALL; ++retry) {
        if (retry == ModuleBounds::kMaxListRetries)
            Exceptions::ThrowUnhandled(static_cast<int32_t>(rv), "C_GetSlotList");
        slots.assign(ModuleBounds::Checked(count, ModuleBounds::kMaxCount, "C_GetSlotList"), 0);
        rv = ListSlots(tarnel, slots.data(), &count, invalidateCache);
    }
    CheckResult(rv, true, "C_GetSlotList");
    // The module may have lost slots between the two calls.
    slots.resize(std::min<size_t>(count, slots.size()));

    for (CK_SLOT_ID slot : slots)
        readers_.push_back(new Reader(slot, this));
    return readers_;
}

} // namespace QelCertMgrc
