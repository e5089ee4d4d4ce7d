// The process-wide owner of the loaded PKCS#11 module and, when the caller
// names an engine library, of the "pkcs11" OpenSSL engine over it.
#pragma once

#include <memory>
#include <mutex>

namespace QelCertMgrc {
class PKCS11Module;
}

namespace QelCrypt2Lib {

class Pkcs11Manager {
public:
    static Pkcs11Manager& GetInstance();

    // Loads and initialises the module (a null path fails; with a module
    // held already: true, the arguments unread). With an engine path, also
    // registers the "pkcs11" engine; when that fails the module is finalised
    // and dropped again. Every failure answers false.
    bool Initialize(const wchar_t* modulePath, const wchar_t* enginePath);
    // Finalises and drops the module (a failure keeps it and answers
    // false), then has the "pkcs11" engine let go of it; the engine stays
    // registered and a later Initialize gives it the new module.
    bool Finalize();
    bool HasModule() const;
    // The loaded module, or null; valid until Finalize.
    QelCertMgrc::PKCS11Module* GetModule() const;

private:
    Pkcs11Manager();
    ~Pkcs11Manager();
    Pkcs11Manager(const Pkcs11Manager&) = delete;
    Pkcs11Manager& operator=(const Pkcs11Manager&) = delete;

    mutable std::mutex m_mutex;
    std::unique_ptr<QelCertMgrc::PKCS11Module> m_pModule;
};

} // namespace QelCrypt2Lib
