#include "library/Pkcs11Manager.h"

#include "library/CryptEngines.h"

#include <certmgr/PKCS11Module.h>

namespace QelCrypt2Lib {

Pkcs11Manager& Pkcs11Manager::GetInstance()
{
    static Pkcs11Manager instance;
    return instance;
}

Pkcs11Manager::Pkcs11Manager() = default;

Pkcs11Manager::~Pkcs11Manager() = default;

bool Pkcs11Manager::Initialize(const wchar_t* modulePath, const wchar_t* enginePath)
{
    if (modulePath == nullptr)
        return false;
    std::lock_guard<std::mutex> lock(m_mutex);
    if (m_pModule)
        return true;
    std::unique_ptr<QelCertMgrc::PKCS11Module> module;
    try {
        module = std::make_unique<QelCertMgrc::PKCS11Module>(modulePath);
        module->Initialize();
        if (enginePath != nullptr && !RegisterPkcs11Engine(enginePath, modulePath)) {
            module->Finalize();
            return false;
        }
    } catch (...) {
        return false; // the module that was being set up goes with `module`
    }
    m_pModule = std::move(module);
    return true;
}

bool Pkcs11Manager::Finalize()
{
    std::lock_guard<std::mutex> lock(m_mutex);
    if (m_pModule) {
        try {
            m_pModule->Finalize();
        } catch (...) {
            return false;
        }
        m_pModule.reset();
    }
    // The engine stays registered, without a module, for the next start.
    return ReleasePkcs11Engine();
}

bool Pkcs11Manager::HasModule() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_pModule != nullptr;
}

QelCertMgrc::PKCS11Module* Pkcs11Manager::GetModule() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_pModule.get();
}

} // namespace QelCrypt2Lib
